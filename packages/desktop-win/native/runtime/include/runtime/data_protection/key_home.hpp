#pragma once
// Where a user's data-protection key is kept, and the key itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace qv::runtime {

/// A 256-bit key, wiped from memory when it goes away.
class SecretKey {
public:
    static constexpr std::size_t size = 32;

    SecretKey() = default;
    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey();

    /// A fresh key from the system's random source.
    static std::expected<SecretKey, std::string> random();

    std::span<std::uint8_t, size> bytes() noexcept { return bytes_; }
    std::span<const std::uint8_t, size> bytes() const noexcept { return bytes_; }

private:
    std::array<std::uint8_t, size> bytes_{};
};

class KeyHome {
public:
    virtual ~KeyHome() = default;
    /// The stored key, or nullopt when none has been stored yet.
    virtual std::expected<std::optional<SecretKey>, std::string> find_key() = 0;
    /// The stored key, after storing a fresh random one when there is none.
    virtual std::expected<SecretKey, std::string> find_or_create_key() = 0;
};

}  // namespace qv::runtime
