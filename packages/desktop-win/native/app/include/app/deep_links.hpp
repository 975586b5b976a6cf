#pragma once
// Links of the program's scheme that reach the running program: the handover from a later launch
// and the deep-link plugin's event, both forwarded to the web client as `oauth://deep-link`.

#include <span>
#include <string>
#include <vector>

#include "runtime/app.hpp"

namespace qv::app {

inline constexpr std::string_view kOAuthDeepLinkEvent = "oauth://deep-link";

/// A later launch handed over its arguments (program path first); the working folder is unused.
/// Runs the plugin's command-line handling, forwards every argument, brings window `main` forward.
void on_second_instance(runtime::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

/// Logs each text that is a link of our scheme (query and fragment values redacted; other
/// arguments, such as the program path, are not logged) and emits each that begins with
/// "quorvane://" as `oauth://deep-link`.
void forward_deep_links(runtime::AppHandle& app, std::span<const std::string> texts);

/// Unminimizes, shows and focuses window `main`, each step's failure ignored; nothing without one.
void focus_main_window(runtime::AppHandle& app);

/// The listener of `deep-link://new-url`: a JSON array of URLs is forwarded and `main` focused;
/// any other payload is ignored.
void on_open_url_handler(runtime::AppHandle& app, const runtime::Json& payload);

/// The setup step's part for deep links, in its order: register the schemes (logging the outcome),
/// then install on_open_url_handler for the life of the process.
void setup_deep_links(runtime::AppHandle& app);

}  // namespace qv::app
