// Request paths of the program's own origin, as the web view hands them to the asset server.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/embedded_assets.hpp"
#include "runtime/bridge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto serve =
        qv::config::make_asset_server("default-src 'self'", {qv::runtime::main_world_script_hash()});
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const auto answer = serve(path);
    if (answer.content_type.empty()) std::abort();
    return 0;
}
