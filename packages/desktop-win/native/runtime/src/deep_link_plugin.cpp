/*
 * Reads the desktop URL schemes from the deep-link plugin settings, keeps the link the process was
 * started with, and gives it to pages through the get_current command. At initialize the plugin
 * validates the schemes and builds a DeepLinks that takes over the scheme registrar. It hands that
 * to the application as managed state, then examines the process arguments. DeepLinks guards its
 * current link with a mutex, because commands read it and argument handling writes it.
 */
#include "runtime/deep_link.hpp"

#include <algorithm>

#include "runtime/command_table.hpp"
#include "runtime/url.hpp"

namespace qv::runtime {

Result<void> DeepLinks::register_all() const {
    if (!registrar_) return fail("URL schemes cannot be registered on this desktop");
    return registrar_(schemes_);
}

void DeepLinks::handle_cli_arguments(AppHandle& app, std::span<const std::string> args) {
    // Only a launch with exactly one argument after the program name counts as a link. Anything
    // else is ignored, as are unparsable URLs and schemes that are not configured.
    if (args.size() != 2) return;
    auto parsed = url::parse(args[1]);
    if (!parsed) return;
    bool ours = false;
    for (const std::string& scheme : schemes_) ours = ours || parsed->scheme == scheme;
    if (!ours) return;
    std::string link = parsed->href();
    {
        std::lock_guard lock(mutex_);
        // A new link replaces the previous one rather than being added, and the event is emitted
        // only after the lock is released.
        current_ = {link};
    }
    static_cast<void>(app.emit(kNewUrlEvent, Json::array({link})));
}

std::vector<std::string> DeepLinks::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

namespace {

/// The configured desktop schemes: settings {"desktop": {"schemes": [...]}}.
Result<std::vector<std::string>> configured_schemes(const Json& plugins) {
    const auto settings = plugins.find("deep-link");
    // A missing deep-link section means no schemes, but a section present without a
    // desktop.schemes list is an error.
    if (settings == plugins.end()) return std::vector<std::string>{};
    const Json* schemes = nullptr;
    if (settings->is_object()) {
        auto desktop = settings->find("desktop");
        if (desktop != settings->end() && desktop->is_object() && desktop->contains("schemes"))
            schemes = &(*desktop)["schemes"];
    }
    if (schemes == nullptr || !schemes->is_array()) return fail("deep-link: desktop.schemes must be a list");
    std::vector<std::string> out;
    for (const Json& scheme : *schemes) {
        // A scheme as the URL parser writes it: a lower-case letter, then letters, digits, + - .
        const bool valid = scheme.is_string() && !scheme.get_ref<const std::string&>().empty() &&
                           std::ranges::all_of(scheme.get_ref<const std::string&>(),
                                               [](char c) {
                                                   return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                                          c == '+' || c == '-' || c == '.';
                                               }) &&
                           scheme.get_ref<const std::string&>()[0] >= 'a';
        if (!valid) return fail("deep-link: " + scheme.dump() + " is not a URL scheme in lower case");
        out.push_back(scheme.get<std::string>());
    }
    return out;
}

class DeepLinkPlugin final : public Plugin {
public:
    DeepLinkPlugin(std::vector<std::string> args, SchemeRegistrar registrar)
        : args_(std::move(args)), registrar_(std::move(registrar)) {}

    std::string_view name() const override { return "deep-link"; }

    Result<void> initialize(AppHandle& app) override {
        auto schemes = configured_schemes(app.context().config.plugins);
        if (!schemes) return fail(schemes.error());
        // The registrar is moved into DeepLinks, so the plugin no longer holds one after the first
        // initialize.
        links_ = std::make_shared<DeepLinks>(std::move(*schemes), std::move(registrar_));
        app.manage(links_);
        links_->handle_cli_arguments(app, args_);
        return {};
    }

    std::vector<CommandRow> commands() override {
        // The lambda captures links_ as it stands when commands() is called. It answers null
        // rather than an empty list when no link is known.
        return {command("get_current", [links = links_](const CommandCall&, NoArgs) -> Result<Json> {
            auto current = links->current();
            if (current.empty()) return Json();
            return Json(current);
        })};
    }

private:
    std::vector<std::string> args_;
    SchemeRegistrar registrar_;
    std::shared_ptr<DeepLinks> links_;
};

}  // namespace

std::unique_ptr<Plugin> deep_link_plugin(std::vector<std::string> process_args, SchemeRegistrar registrar) {
    return std::make_unique<DeepLinkPlugin>(std::move(process_args), std::move(registrar));
}

}  // namespace qv::runtime
