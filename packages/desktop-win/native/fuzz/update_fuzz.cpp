// The update feed's manifest and the minisign files: the signature file of a release and the
// public-key file the program carries. The first byte picks which.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/updater/manifest.hpp"
#include "runtime/updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    namespace updater = qv::runtime::updater;
    switch (data[0] % 3) {
        case 0: {
            auto release = updater::parse_manifest(text, updater::kLinuxPlatform);
            // What the check hands the page: copied and printed, as the bridge does.
            if (release) static_cast<void>(qv::runtime::Json(release->raw).dump());
            break;
        }
        case 1: {
            static const updater::MinisignPublicKey key{};
            static const std::array<std::uint8_t, updater::kPrehashBytes> digest{};
            static_cast<void>(updater::verify_prehashed(digest, text, key));
            break;
        }
        default: static_cast<void>(updater::parse_public_key_file(text)); break;
    }
    return 0;
}
