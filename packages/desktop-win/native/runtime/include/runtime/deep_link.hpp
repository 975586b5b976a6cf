#pragma once
// The deep-link plugin: the program's own URL schemes (from the configuration's "deep-link"
// settings), their registration with the desktop, the handling of a command line that carries a
// link, and the current link, which pages read with `get_current`.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/app.hpp"
#include "runtime/result.hpp"

namespace qv::runtime {

/// The event the plugin emits for a link given on a command line: a JSON array of URL texts.
inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

/// Makes the program the user's handler of these schemes (the desktop's own way); the first
/// failure's text, else success.
using SchemeRegistrar = std::function<Result<void>(const std::vector<std::string>& schemes)>;

/// The plugin's state, managed by the application (app.state<DeepLinks>()) once the plugin is
/// initialised: its absence means the program runs without the plugin.
class DeepLinks {
public:
    DeepLinks(std::vector<std::string> schemes, SchemeRegistrar registrar)
        : schemes_(std::move(schemes)), registrar_(std::move(registrar)) {}

    const std::vector<std::string>& schemes() const { return schemes_; }

    /// Registers every configured scheme for the current user.
    Result<void> register_all() const;

    /// The command-line handling: with exactly one argument after the program path that parses as
    /// a URL whose scheme is one of ours (byte for byte, after the parser lower-cased it), that URL
    /// becomes the current link and `deep-link://new-url` is emitted with it. Otherwise nothing.
    void handle_cli_arguments(AppHandle& app, std::span<const std::string> args);

    /// The current link list: empty until a qualifying command line, then that one link.
    std::vector<std::string> current() const;

private:
    std::vector<std::string> schemes_;
    SchemeRegistrar registrar_;
    mutable std::mutex mutex_;
    std::vector<std::string> current_;
};

/// The plugin. `process_args` is this launch's command line (program path first): it is handled
/// when the plugin initialises, so the link that started the program is kept for `get_current`
/// even though no page listens yet. Commands: `get_current` (the link list, or null when empty).
std::unique_ptr<Plugin> deep_link_plugin(std::vector<std::string> process_args, SchemeRegistrar registrar);

}  // namespace qv::runtime
