// The page scripts every backend injects (top frame, document start, main world).

#include <sodium.h>

#include <stdexcept>

#include "runtime/bridge.hpp"

namespace qv::runtime {

namespace {

// Returns text with each occurrence of from replaced by to, scanning left to right. For example,
// replacing "@X@" with "-" in "a@X@b@X@" finds position 1 and gives "a-b@X@". The next search
// starts at 2, finds position 3 and gives "a-b-".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The next search starts just past the inserted text, so a replacement that itself contains
    // from is never scanned again and cannot make the loop run forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The script interface of the shell: window.__QUORVANE__ (see packages/shell-api). It only talks to
// the backend's privileged script through DOM events carrying JSON text; it has no route of its own
// to native code. The built-ins it uses are captured before any page script runs.
constexpr std::string_view kMainWorldTemplate = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__QUORVANE__')) return;
  var CALL = '@CALL@', REPLY = '@REPLY@', EVENT = '@EVENT@';
  var doc = document;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var Custom = CustomEvent, Prom = Promise, Pending = Map;
  var stringify = JSON.stringify, parse = JSON.parse;
  var pending = new Pending(), callbacks = new Pending();
  var nextCall = 1, nextCallback = 1;

  function invoke(cmd, args) {
    return new Prom(function (resolve, reject) {
      var id = nextCall++;
      var message;
      try {
        message = stringify({ id: id, cmd: cmd, args: args === undefined ? {} : args });
      } catch (error) {
        reject('invalid command call: the arguments cannot be sent as JSON (' + String(error) + ')');
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      dispatch.call(doc, new Custom(CALL, { detail: message }));
    });
  }

  function transformCallback(callback, once) {
    var id = nextCallback++;
    callbacks.set(id, { callback: callback, once: once === true });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function read(event) {
    if (typeof event.detail !== 'string') return null;
    try {
      var value = parse(event.detail);
      return value !== null && typeof value === 'object' ? value : null;
    } catch (error) {
      return null;
    }
  }

  listen.call(doc, REPLY, function (event) {
    var reply = read(event);
    if (reply === null || !pending.has(reply.id)) return;
    var entry = pending.get(reply.id);
    pending.delete(reply.id);
    if (reply.ok === true) entry.resolve(reply.value === undefined ? null : reply.value);
    else entry.reject(typeof reply.error === 'string' ? reply.error : 'the shell sent a malformed reply');
  });

  listen.call(doc, EVENT, function (event) {
    var delivery = read(event);
    if (delivery === null || !callbacks.has(delivery.handler)) return;
    var entry = callbacks.get(delivery.handler);
    if (entry.once) callbacks.delete(delivery.handler);
    entry.callback(delivery.event);
  });

  Object.defineProperty(window, '__QUORVANE__', {
    value: Object.freeze({ invoke: invoke, transformCallback: transformCallback, unregisterCallback: unregisterCallback }),
    enumerable: false, configurable: false, writable: false
  });
})();
)JS";

// Shell plugin: a click on the body inside an `a` with an http(s)/mailto/tel href and target _blank
// opens it through the shell plugin's open command.
constexpr std::string_view kShellLinkScript = R"JS((function () {
  'use strict';
  var schemes = ['http://', 'https://', 'mailto:', 'tel:'];
  function attach() {
    document.body.addEventListener('click', function (event) {
      var target = event.target;
      while (target != null) {
        if (target.matches && target.matches('a')) {
          var href = target.href;
          if (href && target.target === '_blank' &&
              schemes.some(function (scheme) { return href.startsWith(scheme); })) {
            event.preventDefault();
            window.__QUORVANE__.invoke('plugin:shell|open', { path: href }).catch(function (error) {
              console.error('[shell] could not open the link:', error);
            });
          }
          break;
        }
        target = target.parentElement;
      }
    });
  }
  if (!window.__QUORVANE__) return;
  if (document.body) attach();
  else document.addEventListener('DOMContentLoaded', attach, { once: true });
})();
)JS";

// Opener plugin: a primary-button click without Meta/Alt on a link with target _blank, or with Ctrl
// or Shift held, and an http(s)/mailto/tel URL, opens it through the opener's open_url command.
constexpr std::string_view kOpenerLinkScript = R"JS((function () {
  'use strict';
  if (!window.__QUORVANE__) return;
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node instanceof Element && node.nodeName.toUpperCase() === 'A' && node.hasAttribute('href')) {
        anchor = node;
        break;
      }
    }
    if (anchor === null || !anchor.href) return;
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try { url = new URL(anchor.href); } catch (error) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    window.__QUORVANE__.invoke('plugin:opener|open_url', { url: url.toString() }).catch(function (error) {
      console.error('[opener] could not open the link:', error);
    });
  });
})();
)JS";

// Drag regions: a primary-button press on an element inside [data-drag-region] that is not a
// control moves the window; the second press of a double click asks to toggle maximising instead.
// Walking up from the target, the first control (or [data-no-drag]) met ends the search.
constexpr std::string_view kDragRegionScript = R"JS((function () {
  'use strict';
  if (!window.__QUORVANE__) return;
  var shell = window.__QUORVANE__;
  var controls = 'button, input, textarea, select, a, [contenteditable], [role="button"], [data-no-drag]';
  function inDragRegion(target) {
    for (var node = target; node instanceof Element; node = node.parentElement) {
      if (node.matches(controls)) return false;
      if (node.hasAttribute('tabindex') && node.getAttribute('tabindex') !== '-1') return false;
      if (node.hasAttribute('data-drag-region')) return true;
    }
    return false;
  }
  window.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || !inDragRegion(event.target)) return;
    var cmd = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    shell.invoke(cmd, {}).catch(function (error) {
      console.error('[drag] the window did not take the request:', error);
    });
  });
})();
)JS";

// Window surfaces: the window shows only the elements marked [data-window-surface] (their
// border boxes with their corner radius), and the whole window when none is marked; nothing is
// sent while the root carries [data-window-switching]. Measured as soon as the document or a
// surface's size changes (before the change is painted), after a change of the viewport, and on
// every frame while a transition or animation runs (a panel growing or fading in); sent only when
// it differs from what was sent last.
constexpr std::string_view kWindowSurfaceScript = R"JS((function () {
  'use strict';
  if (!window.__QUORVANE__) return;
  var shell = window.__QUORVANE__;
  // Nothing is sent before a first surface is marked: a shaped window shows nothing until its page
  // has drawn one, and one loaded anew keeps the shape it had until its own surfaces show, rather
  // than flashing the whole window meanwhile.
  var sent = null, marked = false, queued = false;
  var moving = new Map();  // element -> transitions and animations running on it
  var sizes = new ResizeObserver(update);
  function measure() {
    var list = [];
    var nodes = document.querySelectorAll('[data-window-surface]');
    sizes.disconnect();
    for (var i = 0; i < nodes.length; i++) {
      sizes.observe(nodes[i]);
      var box = nodes[i].getBoundingClientRect();
      if (box.width <= 0 || box.height <= 0) continue;
      var radius = parseFloat(getComputedStyle(nodes[i]).borderTopLeftRadius) || 0;
      list.push({ x: box.left, y: box.top, width: box.width, height: box.height, radius: radius });
    }
    return list;
  }
  var sentViewport = { width: window.innerWidth, height: window.innerHeight };
  function afterFrames(count, then) {
    requestAnimationFrame(function () {
      if (count > 1) afterFrames(count - 1, then);
      else then();
    });
  }
  function failed(error) {
    console.error('[shape] the window did not take its shape:', error);
  }
  function update() {
    queued = false;
    // While the page changes layout with the window's size, what it measures belongs to the layout
    // it is leaving, drawn at the other's size: nothing is sent until the new layout is there.
    if (document.documentElement.hasAttribute('data-window-switching')) return;
    moving.forEach(function (count, node) { if (!node.isConnected) moving.delete(node); });
    var surfaces = measure();
    // Sent again in a viewport of another size, where the shell waits for surfaces measured at it.
    var text = JSON.stringify([surfaces, window.innerWidth, window.innerHeight]);
    if (text !== sent && (marked || surfaces.length > 0)) {
      sent = text;
      marked = true;
      // Twice: before this change is painted the window only stops showing what the surfaces will
      // not cover; once it is painted (the next frame's callback runs after it has gone out to the
      // shell), the window takes them whole. The shell runs both in the order sent, and takes a
      // later pair's narrowing over an earlier pair's whole. A shape never shows a pixel the page
      // has not painted. The viewport they were measured in: the shell drops surfaces of a size
      // the window has left.
      var viewport = { width: window.innerWidth, height: window.innerHeight };
      shell.invoke('plugin:window|set_shape', {
        surfaces: surfaces, painted: false, viewportWidth: viewport.width, viewportHeight: viewport.height
      }).catch(failed);
      // After the viewport's size has changed, the web view's first frame at the new size can reach
      // the screen a frame later: the surfaces wait one frame more.
      var resized = viewport.width !== sentViewport.width || viewport.height !== sentViewport.height;
      sentViewport = viewport;
      afterFrames(resized ? 2 : 1, function () {
        shell.invoke('plugin:window|set_shape', {
          surfaces: surfaces, viewportWidth: viewport.width, viewportHeight: viewport.height
        }).catch(failed);
      });
    }
    if (moving.size > 0) schedule();
  }
  function schedule() {
    if (queued) return;
    queued = true;
    requestAnimationFrame(update);
  }
  // Only what can move a surface's box: a finite transition or animation on a surface or on an
  // element holding one (an endless glow inside the HUD must not cost a measure every frame).
  function movesSurface(event) {
    var node = event.target;
    if (!(node instanceof Element)) return false;
    if (!node.matches('[data-window-surface]') && !node.querySelector('[data-window-surface]')) return false;
    return !(event.type === 'animationstart' && getComputedStyle(node).animationIterationCount.indexOf('infinite') >= 0);
  }
  function started(event) {
    if (!movesSurface(event)) return;
    moving.set(event.target, (moving.get(event.target) || 0) + 1);
    schedule();
  }
  function ended(event) {
    var count = moving.get(event.target);
    if (count === undefined) return;
    if (count > 1) moving.set(event.target, count - 1);
    else moving.delete(event.target);
    schedule();
  }
  new MutationObserver(update).observe(document, {
    subtree: true, childList: true, attributes: true, attributeFilter: ['class', 'style', 'data-window-surface', 'data-window-switching']
  });
  window.addEventListener('resize', schedule);
  ['transitionrun', 'animationstart'].forEach(function (type) { document.addEventListener(type, started, true); });
  ['transitionend', 'transitioncancel', 'animationend', 'animationcancel'].forEach(function (type) {
    document.addEventListener(type, ended, true);
  });
  schedule();
})();
)JS";

}  // namespace

// Fills the @CALL@, @REPLY@ and @EVENT@ placeholders with the event names from bridge.hpp. This
// way the page-side script dispatches and listens on the same names as the code on the other side
// of those events. Of the scripts here, only the main-world template holds placeholders; the
// others reach the backend through window.__QUORVANE__.invoke and need no names.
std::string with_event_names(std::string_view script) {
    std::string text = replace_all(std::string(script), "@CALL@", kCallEvent);
    text = replace_all(std::move(text), "@REPLY@", kReplyEvent);
    return replace_all(std::move(text), "@EVENT@", kEventEvent);
}

// Built on the first call and kept for the program's life; C++ runs a static's initialisation
// once, even with concurrent callers. The script defines window.__QUORVANE__ as a frozen,
// non-writable, non-configurable property and returns early if it already exists, so a second
// injection keeps the first instance. Each invoke gets a fresh numeric id, held in pending until a
// reply with that id arrives. Replies that fail to parse or carry an unknown id are dropped, and a
// callback registered with once === true is removed on its first delivery.
const std::string& main_world_script() {
    static const std::string script = with_event_names(kMainWorldTemplate);
    return script;
}

// The main-world script's SHA-256 as a quoted 'sha256-<base64>' source, the form a
// Content-Security-Policy uses to allow one inline script by its hash. It is taken over the text
// after the event names are filled in, so changing the template or any event name changes it.
const std::string& main_world_script_hash() {
    static const std::string hash = [] {
        // sodium_init returns 0, or 1 if it has already run, and -1 on failure, so only a negative
        // value is an error. If this throws, the static stays uninitialised and the next call
        // tries again.
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
        const std::string& script = main_world_script();
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
        // sodium_base64_ENCODED_LEN counts the closing NUL: 32 digest bytes give 44 padded Base64
        // characters plus one, 45 in all. The original variant uses the standard alphabet with
        // padding.
        char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
        // The result has 53 characters: the quote and "sha256-" (8), the 44 Base64 characters and
        // the closing quote.
        return "'sha256-" + std::string(base64) + "'";
    }();
    return hash;
}

// Both link scripts, shell first, built once. Where both run, a link the shell script takes is not
// opened twice. Its listener sits on the body and runs as the click bubbles, before the opener's
// listener on the window, which returns once event.defaultPrevented is set. The shell script acts
// only on target _blank. The opener also acts on a primary click with Ctrl or Shift held, and
// skips clicks already cancelled, clicks with other buttons, and clicks with Meta or Alt.
const std::vector<std::string>& link_interception_scripts() {
    static const std::vector<std::string> scripts{std::string(kShellLinkScript), std::string(kOpenerLinkScript)};
    return scripts;
}

// Copied once from the constant; the reference stays valid for the program's life. The script
// reads event.detail on mousedown: 1 starts a drag, 2 asks to toggle maximising, and a third quick
// press (detail 3) starts a drag again. An element whose tabindex is anything but -1 ends the
// search, just like a control.
const std::string& drag_region_script() {
    static const std::string script(kDragRegionScript);
    return script;
}

// Copied once from the constant and kept for the program's life. The text the script compares with
// what it sent last includes the viewport's size, so unchanged surfaces are sent again after a
// resize. moving counts starts minus ends per element, so overlapping transitions keep the
// per-frame measuring going until every one has ended. Elements removed from the document are
// dropped from moving, so their missing end events cannot keep the loop running. Only the top-left
// corner radius is read.
const std::string& window_surface_script() {
    static const std::string script(kWindowSurfaceScript);
    return script;
}

}  // namespace qv::runtime
