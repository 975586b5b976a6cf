// Stand-ins until deep links are built: the scheme is not registered (and says so), and no
// opened-URL listener is installed.

#include "app/deep_link_setup.hpp"
#include "runtime/log.hpp"

namespace qv::app {

void register_url_schemes(runtime::AppHandle&) {
    runtime::log::line("[deep-link] register_all failed: URL scheme registration is not built yet");
}

void install_open_url_listener(runtime::AppHandle&) {}

}  // namespace qv::app
