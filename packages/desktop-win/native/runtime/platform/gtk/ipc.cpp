// The bridge between pages and the application.
//
// WebKitGTK shows script-message handlers to every frame, cross-origin iframes included. So the
// handler lives in an isolated script world, which only the scripts injected here run in (top frame
// only, at document start); pages, and frames of any origin, cannot run code in it. The page's
// main world reaches it only through DOM events on its own document (see runtime/bridge.hpp), which
// a frame of another origin cannot dispatch; subframes of other origins are refused before they load
// (decide-policy, web_view.cpp).
//
// The calling origin is that of the document that sent the call: the isolated script reads it from
// its own document when injected (where no page script can reach), and it counts only while it is
// the origin of the document last committed in the view. So during a navigation the page still
// shown keeps its calls, and a document that is leaving or arriving gets nothing it should not: a
// foreign page navigating to ours is foreign until ours has committed, and a late call of ours
// after a foreign page committed is refused.

#include "gtk_backend.hpp"
#include "runtime/bridge.hpp"
#include "runtime/log.hpp"

namespace qv::runtime::gtk {

namespace {

// Runs in the isolated world: forwards call events to the handler and replies back as events, and
// turns native event deliveries into events for the main world.
constexpr std::string_view kIsolatedTemplate = R"JS((function () {
  'use strict';
  var handler = window.webkit.messageHandlers['@HANDLER@'];
  var doc = document;
  var origin = String(location.origin);
  function send(type, value) {
    doc.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(value) }));
  }
  doc.addEventListener('@CALL@', function (event) {
    var raw = typeof event.detail === 'string' ? event.detail : '';
    var id = null;
    try {
      var message = JSON.parse(raw);
      if (message !== null && typeof message === 'object' && message.id !== undefined) id = message.id;
    } catch (error) {}
    handler.postMessage({ origin: origin, call: raw }).then(function (encoded) {
      var reply;
      try { reply = JSON.parse(encoded); } catch (error) { reply = { ok: false, error: 'the shell sent a malformed reply' }; }
      reply.id = id;
      send('@REPLY@', reply);
    }, function (error) {
      send('@REPLY@', { id: id, ok: false, error: String(error && error.message ? error.message : error) });
    });
  });
  globalThis.__quorvaneDeliver = function (delivery) {
    doc.dispatchEvent(new CustomEvent('@EVENT@', { detail: delivery }));
  };
})();
)JS";

const std::string& isolated_script() {
    static const std::string script = [] {
        std::string text = with_event_names(kIsolatedTemplate);
        constexpr std::string_view handler = "@HANDLER@";  // named once, in the template's first lines
        return text.replace(text.find(handler), handler.size(), kBridgeHandler);
    }();
    return script;
}

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
    auto script = GRef<WebKitUserScript>::adopt(
        world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

/// The text of `object`'s string property `name`; empty when it has none.
std::string string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return {};
    const auto property = GRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!property || !jsc_value_is_string(property.get())) return {};
    const GText text(jsc_value_to_string(property.get()));
    return text ? text.get() : "";
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* window = static_cast<GtkWindowImpl*>(data);
    GtkBackend* backend = &window->backend();
    const std::string raw = string_property(value, "call");
    const std::string sender = string_property(value, "origin");
    const std::string origin = !sender.empty() && sender == window->committed_origin() ? sender : "null";
    std::uint64_t id = backend->keep_reply(reply, jsc_value_get_context(value));
    if (backend->host() == nullptr) {
        backend->send_reply(id, encode_reply(fail("the application is shutting down")));
        return TRUE;
    }
    backend->host()->on_call(window->label(), origin, raw,
                             [backend, id](const std::string& encoded) { backend->send_reply(id, encoded); });
    return TRUE;
}

}  // namespace

std::string origin_of(const char* uri) {
    if (uri == nullptr) return "null";
    // Leniently: the origin is scheme, host and port, and a stray "%" further on (which WebKit
    // keeps as it is) must not make a page of ours look foreign.
    const auto parsed = GRef<GUri>::adopt(
        g_uri_parse(uri, static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr));
    const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
    if (host == nullptr || *host == '\0') return "null";
    std::string scheme = g_uri_get_scheme(parsed.get());
    std::string origin = scheme + "://" + host;
    int port = g_uri_get_port(parsed.get());
    bool default_port = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
    if (port > 0 && !default_port) origin += ":" + std::to_string(port);
    return origin;
}

void GtkBackend::attach_bridge(WebKitUserContentManager* manager, GtkWindowImpl& window) {
    const std::string world(kBridgeWorld);
    add_script(manager, main_world_script(), nullptr);
    for (const std::string& script : link_interception_scripts()) add_script(manager, script, nullptr);
    add_script(manager, drag_region_script(), nullptr);
    add_script(manager, window_surface_script(), nullptr);
    add_script(manager, isolated_script(), world.c_str());
    const std::string handler(kBridgeHandler);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), world.c_str());
    g_signal_connect(manager, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(&on_message),
                     &window);
}

std::uint64_t GtkBackend::keep_reply(WebKitScriptMessageReply* reply, JSCContext* js) {
    std::uint64_t id = next_reply_++;
    replies_[id] = {GRef<WebKitScriptMessageReply>::share(reply), GRef<JSCContext>::share(js)};
    return id;
}

void GtkBackend::send_reply(std::uint64_t id, const std::string& encoded) {
    auto found = replies_.find(id);
    if (found == replies_.end()) return;
    PendingReply pending = std::move(found->second);
    replies_.erase(found);
    const auto value = GRef<JSCValue>::adopt(jsc_value_new_string(pending.js.get(), encoded.c_str()));
    webkit_script_message_reply_return_value(pending.reply.get(), value.get());
}

}  // namespace qv::runtime::gtk
