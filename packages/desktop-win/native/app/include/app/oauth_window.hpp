#pragma once
// Sign-in pages of other parties: in the shell's `oauth` window or in the user's browser. Both go
// through validate_oauth_url and continue with the parsed address only.

#include <chrono>

#include "runtime/command.hpp"
#include "runtime/command_args.hpp"
#include "runtime/config.hpp"

namespace qv::app {

inline constexpr std::string_view kOAuthWindowLabel = "oauth";

struct OAuthUrlArgs {
    std::string url;
    static constexpr auto fields() { return std::tuple{runtime::arg_field("url", &OAuthUrlArgs::url)}; }
};

/// The window's settings: "Quorvane Login", 500 x 700, fixed size, on top, focused, a standard
/// frame. Its page is another party's, so the shell puts no script bridge into it.
runtime::WindowConfig oauth_window_config(std::string address);

/// How long a replaced OAuth window may take to go before the new one is refused.
inline constexpr std::chrono::seconds kOAuthReplaceWait{5};

/// Opens the address in the `oauth` window. An open one is closed first and its end awaited, so a
/// second call opens the second address instead of failing on the label the first still holds;
/// calls are served one at a time, in the order they arrive.
runtime::Result<runtime::Json> open_oauth_window(const runtime::CommandCall& call, const OAuthUrlArgs& args);

/// Hands the address, in its normalised form, to the user's default handler of HTTPS addresses
/// (the runtime::Desktop managed by the application).
runtime::Result<runtime::Json> open_oauth_in_browser(const runtime::CommandCall& call, const OAuthUrlArgs& args);

/// Asks the `oauth` window to close; null when there is none.
runtime::Result<runtime::Json> close_oauth_window(const runtime::CommandCall& call, runtime::NoArgs);

}  // namespace qv::app
