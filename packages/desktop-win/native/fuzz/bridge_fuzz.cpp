// Call messages as a page sends them, through the whole bridge: the message's parse, the
// permission check and the decoding of each command's arguments, with the commands answering
// against a backend without a display. Whatever comes in, a reply goes back.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/deep_link.hpp"
#include "runtime/updater/plugin.hpp"
#include "support/fake_backend.hpp"

namespace {

struct Shell {
    std::shared_ptr<qv::test::FakeShell> shell = std::make_shared<qv::test::FakeShell>();
    std::unique_ptr<qv::runtime::App> app;

    Shell() {
        qv::runtime::Builder builder;
        builder.plugin(qv::runtime::deep_link_plugin({"/usr/bin/quorvane"},
                                                     [](const auto&) -> qv::runtime::Result<void> { return {}; }));
        // No feed configured: `check` answers without the network.
        builder.plugin(qv::runtime::updater::updater_plugin({}));
        auto built = std::move(builder).build(qv::test::fake_context(), std::make_unique<qv::test::FakeBackend>(shell));
        if (!built) std::abort();
        app = std::move(*built);
        qv::runtime::WindowConfig oauth;
        oauth.label = "oauth";
        if (!app->handle().create_window(oauth)) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Shell shell;
    if (size == 0) return 0;
    // The first byte picks the caller (the main page, the OAuth window, a foreign origin); the
    // rest is the message.
    const std::string_view label = (data[0] & 1) ? "oauth" : "main";
    const std::string_view origin = (data[0] & 2) ? "https://example.com" : qv::runtime::kAppOrigin;
    const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
    const qv::runtime::Json reply = shell.shell->call(raw, origin, label);
    if (!reply.is_object() || !reply.contains("ok")) std::abort();
    shell.shell->take_operations();
    return 0;
}
