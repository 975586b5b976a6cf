// Events to pages: each delivery is handed to the bridge's isolated world, which raises it for the
// page's main world (see ipc.cpp).

#include "gtk_backend.hpp"

namespace qv::runtime::gtk {

void GtkBackend::deliver_event(std::string_view window_label, std::string_view delivery_json) {
    auto found = windows_.find(std::string(window_label));
    if (found == windows_.end() || found->second->view() == nullptr) return;
    // The delivery is JSON text; as a JSON string literal it is also a JavaScript string literal.
    std::string script = "__quorvaneDeliver(" +
                         Json(std::string(delivery_json)).dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
    const std::string world(kBridgeWorld);
    webkit_web_view_evaluate_javascript(found->second->view(), script.c_str(), static_cast<gssize>(script.size()),
                                        world.c_str(), "quorvane://events", nullptr, nullptr, nullptr);
}

}  // namespace qv::runtime::gtk
