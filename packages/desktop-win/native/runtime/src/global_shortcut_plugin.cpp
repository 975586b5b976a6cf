// The global-shortcut plugin: keeps the registered shortcuts and hands their presses and releases
// to the program's handler.

#include <algorithm>
#include <vector>

#include "runtime/global_shortcut.hpp"

namespace qv::runtime {

namespace {

/// The plugin's part that the application keeps as managed state, so the setup step reaches it.
class GlobalShortcuts {
public:
    GlobalShortcuts(std::unique_ptr<ShortcutGrabber> grabber, ShortcutHandler handler)
        : grabber_(std::move(grabber)), handler_(std::move(handler)) {}

    Result<void> add(AppHandle& app, const Shortcut& shortcut) {
        if (std::ranges::find(registered_, shortcut) != registered_.end())
            return fail("the shortcut " + shortcut.to_string() + " is registered already");
        auto grabbed = grabber_->grab(shortcut, [this, &app, shortcut](ShortcutState state) {
            if (handler_) handler_(app, shortcut, ShortcutEvent{state});
        });
        if (!grabbed) return grabbed;
        registered_.push_back(shortcut);
        return {};
    }

private:
    std::unique_ptr<ShortcutGrabber> grabber_;
    ShortcutHandler handler_;
    std::vector<Shortcut> registered_;  // touched on the event loop only
};

class GlobalShortcutPlugin final : public Plugin {
public:
    GlobalShortcutPlugin(std::unique_ptr<ShortcutGrabber> grabber, ShortcutHandler handler)
        : shortcuts_(std::make_shared<GlobalShortcuts>(std::move(grabber), std::move(handler))) {}

    std::string_view name() const override { return "global-shortcut"; }

    Result<void> initialize(AppHandle& app) override {
        if (!app.manage(shortcuts_)) return fail("a second global-shortcut plugin");
        return {};
    }

private:
    std::shared_ptr<GlobalShortcuts> shortcuts_;
};

}  // namespace

std::unique_ptr<Plugin> global_shortcut_plugin(std::unique_ptr<ShortcutGrabber> grabber, ShortcutHandler handler) {
    return std::make_unique<GlobalShortcutPlugin>(std::move(grabber), std::move(handler));
}

Result<void> register_global_shortcut(AppHandle& app, const Shortcut& shortcut) {
    auto shortcuts = app.state<GlobalShortcuts>();
    if (!shortcuts) return fail("there is no global-shortcut plugin");
    return shortcuts->add(app, shortcut);
}

}  // namespace qv::runtime
