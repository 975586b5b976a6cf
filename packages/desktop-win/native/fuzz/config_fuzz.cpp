// The plugins' settings of the configuration ("deep-link" schemes, "updater" feed and key), read
// when the application is built: any JSON there gives a built application or a clear error.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/deep_link.hpp"
#include "runtime/untrusted_json.hpp"
#include "runtime/updater/plugin.hpp"
#include "support/fake_backend.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto settings = qv::runtime::parse_untrusted_json(text, "the settings");
    if (!settings || !settings->is_object()) return 0;
    auto context = qv::test::fake_context();
    context.config.plugins = std::move(*settings);
    qv::runtime::Builder builder;
    builder.plugin(qv::runtime::deep_link_plugin({"/usr/bin/quorvane", "quorvane://x"},
                                                 [](const auto&) -> qv::runtime::Result<void> { return {}; }));
    builder.plugin(qv::runtime::updater::updater_plugin({}));
    auto built = std::move(builder).build(
        std::move(context), std::make_unique<qv::test::FakeBackend>(std::make_shared<qv::test::FakeShell>()));
    if (!built && built.error().empty()) std::abort();
    return 0;
}
