#pragma once
// A tray icon with a menu, as the program describes it; a platform backend shows it in whatever
// system tray the desktop offers.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/package.hpp"
#include "runtime/result.hpp"

namespace qv::runtime {

/// A plain menu item: enabled, without a keyboard accelerator.
struct MenuItem {
    std::string id;
    std::string text;
};

/// An item with an id and a text, neither empty.
Result<MenuItem> make_menu_item(std::string id, std::string text);

struct Menu {
    std::vector<MenuItem> items;
};

/// The items in the order shown; refused when empty or when two share an id.
Result<Menu> make_menu(std::vector<MenuItem> items);

enum class MouseButton { left, right, middle };
enum class MouseButtonState { pressed, released };

/// A mouse event on the icon. A single click gives two click events, pressed then released.
struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    Kind kind = Kind::click;
    /// For click and double_click.
    MouseButton button = MouseButton::left;
    /// For click.
    MouseButtonState state = MouseButtonState::released;
};

/// What the icon is: an image, a menu the right button opens, and where its events go (both
/// called on the event loop). It has no tooltip and no title.
struct TrayIconSpec {
    /// Names the icon to the desktop (the application identifier).
    std::string id;
    WindowIcon image;
    Menu menu;
    std::function<void(std::string_view item_id)> on_menu_event;
    std::function<void(const TrayIconEvent&)> on_icon_event;
};

/// The icon, shown for as long as this object lives.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
};

class Tray {
public:
    virtual ~Tray() = default;
    /// Call on the event loop. A desktop without any system tray is no error: the icon then waits
    /// for one to appear.
    virtual Result<std::shared_ptr<TrayIcon>> create_icon(TrayIconSpec spec) = 0;
};

}  // namespace qv::runtime
