#pragma once
// The application configuration type: what the compiled configuration (config/) fills in and the
// shell reads at start-up. Plain data; the shell never changes it.

#include <optional>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace qv::runtime {

/// One window, under the keys of the shell's WindowConfig record. Sizes and positions are logical.
/// The GTK backend acts on: label, url, title, width, height, x, y, center, resizable, maximizable,
/// minimizable, closable, maximized, fullscreen, focus, focusable, visible, transparent, decorations,
/// always_on_top, always_on_bottom, skip_taskbar, visible_on_all_workspaces, incognito, devtools,
/// user_agent.
/// The others are kept for completeness and are read on other systems only (or not at all).
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    /// Relative: a page of the shell's own origin (app://localhost/<url>). Absolute: that address.
    std::string url = "index.html";
    std::string title;
    double width = 800;
    double height = 600;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool transparent = false;
    bool decorations = true;
    bool shadow = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool visible_on_all_workspaces = false;
    bool drag_drop_enabled = true;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool general_autofill_enabled = true;
    std::string scroll_bar_style = "default";
    std::string title_bar_style = "visible";
    bool hidden_title = false;
    bool accept_first_mouse = false;
    bool disable_input_accessory_view = false;
    bool allow_link_preview = true;

    // Unset unless given.
    std::optional<std::string> user_agent;
    std::optional<double> x, y;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<bool> prevent_overflow;
    std::optional<std::string> window_classname;
    std::optional<std::string> theme;
    std::optional<Json> traffic_light_position;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    std::optional<Json> window_effects;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    std::optional<bool> devtools;
    std::optional<std::string> background_color;
    std::optional<std::string> background_throttling;
    std::optional<std::string> data_directory;
    std::optional<std::string> data_store_identifier;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
};

/// The whole application configuration.
struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    struct Security {
        /// The content security policy of the pages served from the embedded files.
        std::string csp;
        /// Capabilities held inline, by identifier.
        std::vector<std::string> capabilities;
    } security;
    struct Build {
        std::string dev_url;
        std::string frontend_dist;
    } build;
    struct Bundle {
        std::vector<std::string> icons;
    } bundle;
    /// One JSON object per plugin, under the plugin's name.
    Json plugins = Json::object();
};

}  // namespace qv::runtime
