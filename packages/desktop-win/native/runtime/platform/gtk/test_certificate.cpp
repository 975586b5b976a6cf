// Test builds trust one certificate more: the stand-in backend's test certificate, for its HTTPS
// listener on the loopback address, so a sign-in page on an allowed HTTPS host can be shown in the
// real OAuth window here. The released program trusts nothing beyond the system's authorities.

#include "gtk_backend.hpp"
#include "runtime/log.hpp"

namespace qv::runtime::gtk {

#if defined(QUORVANE_TEST_TLS_CERTIFICATE)

void trust_test_certificate(GtkBackend& backend) {
    GErrorSlot error;
    const auto certificate =
        GRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(QUORVANE_TEST_TLS_CERTIFICATE, error.out()));
    if (!certificate) {
        log::line(std::string("[runtime] the test certificate could not be read: ") + error.message());
        return;
    }
    webkit_web_context_allow_tls_certificate_for_host(backend.web_context(), certificate.get(), "127.0.0.1");
}

#else

void trust_test_certificate(GtkBackend&) {}

#endif

}  // namespace qv::runtime::gtk
