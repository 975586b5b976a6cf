// System-wide shortcuts: passive key grabs on the X root window, seen through a GDK event filter.

#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "gtk_backend.hpp"

// X11's headers define short macros (None, Bool, Status...): after everything else.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace qv::runtime::gtk {

namespace {

/// The X keysym of a W3C UI Events `code` value; 0 for codes this grabber does not know.
KeySym keysym_for_code(std::string_view code) {
    const auto number_after = [&](std::string_view prefix) {
        int value = -1;
        if (code.starts_with(prefix)) std::from_chars(code.data() + prefix.size(), code.data() + code.size(), value);
        return value;
    };
    if (code == "Space") return XK_space;
    if (code == "Enter") return XK_Return;
    if (code == "Escape") return XK_Escape;
    if (code == "Tab") return XK_Tab;
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') return XK_a + (code[3] - 'A');
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return XK_0 + (code[5] - '0');
    if (int n = number_after("F"); n >= 1 && n <= 24) return XK_F1 + (n - 1);
    return 0;
}

unsigned modifier_mask(const Modifiers& modifiers) {
    return (modifiers.shift ? ShiftMask : 0u) | (modifiers.control ? ControlMask : 0u) |
           (modifiers.alt ? Mod1Mask : 0u) | (modifiers.super ? Mod4Mask : 0u);
}

constexpr unsigned kModifierBits = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask |
                                   Mod5Mask;

class X11ShortcutGrabber final : public ShortcutGrabber {
public:
    X11ShortcutGrabber() = default;
    X11ShortcutGrabber(const X11ShortcutGrabber&) = delete;
    X11ShortcutGrabber& operator=(const X11ShortcutGrabber&) = delete;
    ~X11ShortcutGrabber() override {
        if (display_ == nullptr) return;
        gdk_window_remove_filter(root_, &X11ShortcutGrabber::filter, this);
        Display* x = GDK_DISPLAY_XDISPLAY(display_);
        gdk_x11_display_error_trap_push(display_);
        for (const auto& grab : grabs_) ungrab(x, *grab);
        gdk_x11_display_error_trap_pop_ignored(display_);
    }

    Result<void> grab(const Shortcut& shortcut, std::function<void(ShortcutState)> on_event) override {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
            return fail("system-wide shortcuts need an X11 display");
        Display* x = GDK_DISPLAY_XDISPLAY(display);
        const KeySym keysym = keysym_for_code(shortcut.key());
        if (keysym == 0) return fail("the key " + shortcut.key() + " cannot be grabbed");
        const KeyCode keycode = XKeysymToKeycode(x, keysym);
        if (keycode == 0) return fail("no key of this keyboard gives " + shortcut.key());
        if (display_ == nullptr) start(display);

        auto grab = std::make_unique<Grab>(Grab{keycode, modifier_mask(shortcut.modifiers()), std::move(on_event)});
        // Each lock (Caps, Num) changes the modifier state the server matches against: grab the
        // combination under every mix of them, so the shortcut works whatever lock is on.
        gdk_x11_display_error_trap_push(display);
        for (unsigned locks : lock_variants())
            XGrabKey(x, keycode, grab->modifiers | locks, root_window(), False, GrabModeAsync, GrabModeAsync);
        if (const int error = gdk_x11_display_error_trap_pop(display); error != 0) {
            // Some variants may have been taken before one was refused: give those back.
            gdk_x11_display_error_trap_push(display);
            ungrab(x, *grab);
            gdk_x11_display_error_trap_pop_ignored(display);
            return fail(error == BadAccess ? shortcut.to_string() + " is held by another program"
                                           : x_error_text(x, error));
        }
        grabs_.push_back(std::move(grab));
        return {};
    }

private:
    struct Grab {
        KeyCode keycode;
        unsigned modifiers;
        std::function<void(ShortcutState)> on_event;
        bool held = false;
    };

    void start(GdkDisplay* display) {
        display_ = display;
        root_ = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
        Display* x = GDK_DISPLAY_XDISPLAY(display);
        // With detectable auto-repeat, a held key repeats as presses without releases in between,
        // which the filter drops; without it, a repeat is a release and a press at the same moment.
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(x, True, &detectable);
        detectable_repeat_ = detectable == True;
        num_lock_ = XkbKeysymToModifiers(x, XK_Num_Lock);
        gdk_window_add_filter(root_, &X11ShortcutGrabber::filter, this);
    }

    ::Window root_window() const { return GDK_WINDOW_XID(root_); }

    std::array<unsigned, 4> lock_variants() const { return {0u, LockMask, num_lock_, LockMask | num_lock_}; }

    void ungrab(Display* x, const Grab& grab) const {
        for (unsigned locks : lock_variants()) XUngrabKey(x, grab.keycode, grab.modifiers | locks, root_window());
    }

    static std::string x_error_text(Display* x, int error) {
        std::array<char, 128> text{};
        XGetErrorText(x, error, text.data(), static_cast<int>(text.size()));
        return "the X server refused the key grab: " + std::string(text.data());
    }

    /// A release that the next queued event undoes at the same moment is auto-repeat.
    bool repeated(Display* x, const XKeyEvent& release) const {
        if (detectable_repeat_ || XEventsQueued(x, QueuedAfterReading) == 0) return false;
        XEvent next;
        XPeekEvent(x, &next);
        return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer self) {
        auto* grabber = static_cast<X11ShortcutGrabber*>(self);
        const XEvent& event = *static_cast<XEvent*>(native);
        if (event.type != KeyPress && event.type != KeyRelease) return GDK_FILTER_CONTINUE;
        const XKeyEvent& key = event.xkey;
        const unsigned state = key.state & kModifierBits & ~(LockMask | grabber->num_lock_);
        for (const auto& grab : grabber->grabs_) {
            if (grab->keycode != key.keycode) continue;
            if (event.type == KeyPress) {
                if (state != grab->modifiers) continue;
                if (!grab->held) {
                    grab->held = true;
                    grab->on_event(ShortcutState::pressed);
                }
                return GDK_FILTER_REMOVE;
            }
            // The release ends the grab's hold whatever modifiers are still down.
            if (!grab->held) continue;
            if (grabber->repeated(GDK_DISPLAY_XDISPLAY(grabber->display_), key)) return GDK_FILTER_REMOVE;
            grab->held = false;
            grab->on_event(ShortcutState::released);
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    GdkDisplay* display_ = nullptr;
    GdkWindow* root_ = nullptr;
    bool detectable_repeat_ = false;
    unsigned num_lock_ = 0;
    std::vector<std::unique_ptr<Grab>> grabs_;
};

}  // namespace

std::unique_ptr<ShortcutGrabber> make_shortcut_grabber() { return std::make_unique<X11ShortcutGrabber>(); }

}  // namespace qv::runtime::gtk
