#pragma once
// System-wide shortcuts: the global-shortcut plugin and the desktop's side of it (a platform
// backend grabs the key combination for the whole desktop).

#include <functional>
#include <memory>

#include "runtime/app.hpp"
#include "runtime/shortcut.hpp"

namespace qv::runtime {

enum class ShortcutState { pressed, released };

struct ShortcutEvent {
    ShortcutState state = ShortcutState::pressed;
};

/// Takes key combinations for the whole desktop. Called on the event loop; lets go of every
/// combination it holds when destroyed.
class ShortcutGrabber {
public:
    virtual ~ShortcutGrabber() = default;
    /// Takes the combination; from then on `on_event` hears, on the event loop, one press when the
    /// keys go down (holding them repeats nothing) and one release when they come up. An error
    /// (another program holds the combination, say) leaves nothing grabbed.
    virtual Result<void> grab(const Shortcut& shortcut, std::function<void(ShortcutState)> on_event) = 0;
};

/// Called on the event loop for every press and every release of every registered shortcut.
using ShortcutHandler = std::function<void(AppHandle&, const Shortcut&, const ShortcutEvent&)>;

/// The plugin registers nothing when it starts; shortcuts come through register_global_shortcut.
std::unique_ptr<Plugin> global_shortcut_plugin(std::unique_ptr<ShortcutGrabber> grabber, ShortcutHandler handler);

/// Registers `shortcut` system-wide with the application's global-shortcut plugin. Call on the
/// event loop. An error when there is no such plugin, the shortcut is registered already, or the
/// desktop refuses it.
Result<void> register_global_shortcut(AppHandle& app, const Shortcut& shortcut);

}  // namespace qv::runtime
