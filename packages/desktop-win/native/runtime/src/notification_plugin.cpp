// The notification plugin: desktop notifications need no permission on this desktop, so the
// permission queries answer yes and `notify` shows the notification at once.

#include "runtime/plugins.hpp"

namespace qv::runtime {

namespace {

/// {options: {title, body?}}; other option keys (icon, sound...) are not shown here.
Result<DesktopNotification> notification_arg(const CommandCall& call) {
    static constexpr ArgSpec spec[] = {{"options", ArgType::object}};
    if (auto ok = check_args(call, spec); !ok) return fail(ok.error());
    const Json& options = call.args["options"];
    const auto bad = [&](std::string_view what) { return fail(argument_error(call, "options", what)); };
    if (!options.contains("title") || !options["title"].is_string()) return bad("`title` must be text");
    const Json body = options.value("body", Json());
    if (!body.is_null() && !body.is_string()) return bad("`body` must be text");
    return DesktopNotification{options["title"].get<std::string>(), body.is_string() ? body.get<std::string>() : ""};
}

class NotificationPlugin final : public Plugin {
public:
    explicit NotificationPlugin(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

    std::string_view name() const override { return "notification"; }

    bool on_command(std::string_view command, const CommandCall& call) override {
        if (command == "is_permission_granted") call.resolve(true);
        else if (command == "request_permission") call.resolve("granted");
        else if (command == "notify") notify(call);
        else return false;
        return true;
    }

private:
    void notify(const CommandCall& call) {
        auto notification = notification_arg(call);
        if (!notification) return call.reject(notification.error());
        // Talking to the notification daemon may block: off the loop.
        call.app->spawn([call, desktop = desktop_, notification = std::move(*notification)] {
            auto shown = desktop->show_notification(notification);
            if (shown) call.resolve(nullptr);
            else call.reject(shown.error());
        });
    }

    std::shared_ptr<Desktop> desktop_;
};

}  // namespace

std::unique_ptr<Plugin> notification_plugin(std::shared_ptr<Desktop> desktop) {
    return std::make_unique<NotificationPlugin>(std::move(desktop));
}

}  // namespace qv::runtime
