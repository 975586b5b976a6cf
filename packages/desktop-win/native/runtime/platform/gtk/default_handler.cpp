// Opening an address with the handler the user chose for its scheme (their browser, mail program).
// GIO starts the handler with the address as one argument; no shell ever reads it.

#include <gio/gio.h>

#include "desktop.hpp"
#include "glib_ptr.hpp"

namespace qv::runtime::gtk {

Result<void> GtkDesktop::open_with_default_handler(std::string_view uri) {
    const std::string text(uri);
    GErrorSlot error;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, error.out()))
        return fail(std::string("The system could not open the address: ") + error.message());
    return {};
}

}  // namespace qv::runtime::gtk
