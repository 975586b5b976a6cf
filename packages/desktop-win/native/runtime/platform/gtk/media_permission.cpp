// The microphone: the web client records voice with getUserMedia. Only the shell's own pages may
// capture, and only audio; every other permission request (camera, screen, location, ...) and every
// other origin is refused.
//
// A driven test build records from WebKit's mock capture device, since test machines have no
// microphone. QUORVANE_SYSTEM_MICROPHONE=1 in its environment keeps the system's own capture devices
// instead, for a test that runs a sound server of its own and speaks into it. Released builds always
// use the system's devices and read no such variable.

#include <cstdlib>
#include <string_view>

#include "gtk_backend.hpp"
#include "runtime/bridge.hpp"
#include "runtime/log.hpp"

namespace qv::runtime::gtk {

namespace {

bool is_audio_capture_only(WebKitPermissionRequest* request) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    return webkit_user_media_permission_is_for_audio_device(media) &&
           !webkit_user_media_permission_is_for_video_device(media) &&
           !webkit_user_media_permission_is_for_display_device(media);
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    // The document the view shows decides (not one it is still navigating to); subframes of other
    // origins never load in the shell's pages (decide-policy).
    const std::string origin = static_cast<GtkWindowImpl*>(data)->committed_origin();
    if (origin == kAppOrigin && is_audio_capture_only(request)) {
        webkit_permission_request_allow(request);
        return TRUE;
    }
    log::debug(std::string("[runtime] refused a ") + G_OBJECT_TYPE_NAME(request) + " from " + origin);
    webkit_permission_request_deny(request);
    return TRUE;
}

#if defined(QUORVANE_AUTOMATION)
bool system_microphone_requested() {
    const char* value = std::getenv("QUORVANE_SYSTEM_MICROPHONE");
    return value != nullptr && std::string_view(value) == "1";
}
#endif

}  // namespace

void enable_microphone([[maybe_unused]] GtkBackend& backend, GtkWindowImpl& window, WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_media_stream(settings, TRUE);
#if defined(QUORVANE_AUTOMATION)
    if (backend.automation() && !system_microphone_requested())
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
    g_signal_connect(view, "permission-request", G_CALLBACK(&on_permission_request), &window);
}

}  // namespace qv::runtime::gtk
