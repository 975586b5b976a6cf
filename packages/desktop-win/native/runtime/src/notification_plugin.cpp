// The notification plugin: desktop notifications need no permission on this desktop, so the
// permission queries answer yes and `notify` shows the notification at once.

#include "runtime/plugins.hpp"

namespace qv::runtime {

namespace {

/// {options: {title, body?}}; other option keys (icon, sound...) are not shown here.
struct NotifyArgs {
    JsonObject options;
    static constexpr auto fields() { return std::tuple{arg_field("options", &NotifyArgs::options)}; }
};

Result<Json> notify(Desktop& desktop, const CommandCall& call, const NotifyArgs& args) {
    const Json& options = args.options.value;
    const auto bad = [&](std::string_view what) { return fail(argument_error(call, "options", what)); };
    if (!options.contains("title") || !options["title"].is_string()) return bad("`title` must be text");
    const Json body = options.value("body", Json());
    if (!body.is_null() && !body.is_string()) return bad("`body` must be text");
    auto shown = desktop.show_notification(
        DesktopNotification{options["title"].get<std::string>(), body.is_string() ? body.get<std::string>() : ""});
    if (!shown) return fail(shown.error());
    return nullptr;
}

class NotificationPlugin final : public Plugin {
public:
    explicit NotificationPlugin(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

    std::string_view name() const override { return "notification"; }

    std::vector<CommandRow> commands() override {
        return {
            command("is_permission_granted", [](const CommandCall&, NoArgs) -> Result<Json> { return true; }),
            command("request_permission", [](const CommandCall&, NoArgs) -> Result<Json> { return "granted"; }),
            // Talking to the notification daemon may block: off the loop.
            command(
                "notify",
                [desktop = desktop_](const CommandCall& call, const NotifyArgs& args) {
                    return notify(*desktop, call, args);
                },
                RunOn::worker),
        };
    }

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace

std::unique_ptr<Plugin> notification_plugin(std::shared_ptr<Desktop> desktop) {
    return std::make_unique<NotificationPlugin>(std::move(desktop));
}

}  // namespace qv::runtime
