// The update feed's manifest and the minisign files: the signature file of a release and the
// public-key file the program carries. The first byte picks which; the fourth choice signs the
// input's release with a key pair of the run's own, so a signature file that verifies is reachable.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include "runtime/updater/manifest.hpp"
#include "runtime/updater/minisign.hpp"

namespace {

namespace updater = qv::runtime::updater;

/// An Ed25519 key pair made from a fixed seed: a throwaway test key, known to anyone who reads
/// this file, that the program never trusts.
struct TestKey {
    updater::MinisignPublicKey public_key;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};

    TestKey(std::uint8_t seed_byte, std::uint8_t id_byte) {
        std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
        seed.fill(seed_byte);
        crypto_sign_seed_keypair(public_key.key.data(), secret.data(), seed.data());
        public_key.key_id.fill(id_byte);
    }

    std::string sign(std::span<const std::uint8_t> message) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<std::uint8_t*>(signature.data()), nullptr, message.data(), message.size(),
                             secret.data());
        return signature;
    }
};

std::string base64(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // its terminating NUL
    return text;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// The signature file `minisign -S` writes for `file`: prehashed, with both comments.
std::string signature_file(const TestKey& signer, std::span<const std::uint8_t, 8> key_id, std::string_view file,
                           std::string_view untrusted, std::string_view trusted) {
    updater::Prehash prehash;
    prehash.update(bytes_of(file));
    const auto digest = prehash.finish();
    const std::string signature = signer.sign(digest);
    const std::string global = signer.sign(bytes_of(signature + std::string(trusted)));
    const std::string line = "ED" + std::string(key_id.begin(), key_id.end()) + signature;
    return "untrusted comment: " + std::string(untrusted) + "\n" + base64(line) +
           "\ntrusted comment: " + std::string(trusted) + "\n" + base64(global) + "\n";
}

/// A signed release, its signature file perhaps changed afterwards. Only a signature file made by
/// the trusted key for this very file and comment verifies, and then it answers that comment; one
/// left as the signer wrote it (with comments a line each, in minisign's buffers) always verifies.
void check_signed_release(FuzzedDataProvider& input) {
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
    static const TestKey trusted_key(1, 0x11);
    static const TestKey other_key(2, 0x22);

    const std::string file = input.ConsumeRandomLengthString(4096);
    const std::string trusted = input.ConsumeRandomLengthString(5000);
    const std::string untrusted = input.ConsumeRandomLengthString(1100);
    // 0: the trusted key; 1: the trusted key under another key's id; 2: another key under the
    // trusted key's id.
    const int signer = input.ConsumeIntegralInRange(0, 2);
    const TestKey& key = signer == 2 ? other_key : trusted_key;
    const auto& id = signer == 1 ? other_key.public_key.key_id : trusted_key.public_key.key_id;
    std::string text = signature_file(key, id, file, untrusted, trusted);

    const int edits = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < edits; ++i) {
        const auto at = input.ConsumeIntegralInRange<std::size_t>(0, text.size());
        const auto cut = input.ConsumeIntegralInRange<std::size_t>(0, text.size() - at);
        text.replace(at, cut, input.ConsumeRandomLengthString(16));
    }

    const auto verified = updater::verify_signature(bytes_of(file), text, trusted_key.public_key);
    updater::Prehash prehash;
    prehash.update(bytes_of(file));
    const auto digest = prehash.finish();
    if (updater::verify_prehashed(digest, text, trusted_key.public_key) != verified) std::abort();

    if (verified && (signer != 0 || *verified != trusted)) std::abort();
    const bool one_line_each = untrusted.find('\n') == std::string::npos &&
                               trusted.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
    const bool fits = untrusted.size() + 20 <= 1023 && trusted.size() + 18 <= 4095;
    if (edits == 0 && signer == 0 && one_line_each && fits && !verified) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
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
        case 2: static_cast<void>(updater::parse_public_key_file(text)); break;
        default: {
            FuzzedDataProvider input(data + 1, size - 1);
            check_signed_release(input);
            break;
        }
    }
    return 0;
}
