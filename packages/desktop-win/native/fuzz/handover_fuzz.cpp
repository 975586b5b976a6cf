// What a later launch sends the running instance over its socket, and what the running instance
// then does with the arguments: the deep-link plugin's command-line handling, the forwarding of
// every link to the page, and the redacted log line of each.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/deep_links.hpp"
#include "runtime/deep_link.hpp"
#include "runtime/handover.hpp"
#include "runtime/url_redaction.hpp"
#include "support/fake_backend.hpp"

namespace {

struct Instance {
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::unique_ptr<qv::runtime::App> app;

    Instance() {
        qv::runtime::Builder builder;
        builder.plugin(qv::runtime::deep_link_plugin({"/usr/bin/quorvane"},
                                                     [](const auto&) -> qv::runtime::Result<void> { return {}; }));
        auto context = qv::test::fake_context();
        context.config.plugins["deep-link"] = {{"desktop", {{"schemes", {"quorvane"}}}}};
        auto built = std::move(builder).build(std::move(context), std::make_unique<qv::test::FakeBackend>(shell));
        if (!built) std::abort();
        app = std::move(*built);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Instance instance;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The message as it arrives: its header, then the body it announces.
    if (bytes.size() < qv::runtime::kHandoverHeaderBytes) return 0;
    auto length = qv::runtime::handover_body_length(bytes.substr(0, qv::runtime::kHandoverHeaderBytes));
    if (!length) return 0;
    // The listener reads exactly the announced length.
    const std::string_view body = bytes.substr(qv::runtime::kHandoverHeaderBytes);
    if (body.size() < *length) return 0;
    auto handover = qv::runtime::decode_handover_body(body.substr(0, *length));
    if (!handover) return 0;
    // What is decoded encodes to the same message.
    auto encoded = qv::runtime::encode_handover(*handover);
    if (!encoded || encoded->substr(qv::runtime::kHandoverHeaderBytes) != body.substr(0, *length)) std::abort();
    for (const std::string& arg : handover->args) static_cast<void>(qv::runtime::redact_url_for_log(arg));
    qv::app::on_second_instance(instance.app->handle(), handover->args, handover->working_directory);
    instance.shell->take_operations();
    return 0;
}
