#pragma once
// A key home that keeps its key in memory, for tests of what sits above the key homes.

#include "runtime/data_protection/key_home.hpp"

#include <algorithm>
#include <mutex>

namespace qv::test {

class MemoryKeyHome final : public runtime::KeyHome {
public:
    std::expected<std::optional<runtime::SecretKey>, std::string> find_key() override {
        std::scoped_lock lock(mutex_);
        if (failure_) return std::unexpected(*failure_);
        if (!key_) return std::nullopt;
        return copy(*key_);
    }

    std::expected<runtime::SecretKey, std::string> find_or_create_key() override {
        std::scoped_lock lock(mutex_);
        if (failure_) return std::unexpected(*failure_);
        if (!key_) {
            auto fresh = runtime::SecretKey::random();
            if (!fresh) return std::unexpected(fresh.error());
            key_ = std::move(*fresh);
        }
        return copy(*key_);
    }

    /// From now on every call fails with `text`.
    void fail_with(std::string text) {
        std::scoped_lock lock(mutex_);
        failure_ = std::move(text);
    }

    bool has_key() {
        std::scoped_lock lock(mutex_);
        return key_.has_value();
    }

private:
    static runtime::SecretKey copy(const runtime::SecretKey& key) {
        runtime::SecretKey duplicate;
        std::ranges::copy(key.bytes(), duplicate.bytes().begin());
        return duplicate;
    }

    std::mutex mutex_;
    std::optional<runtime::SecretKey> key_;
    std::optional<std::string> failure_;
};

}  // namespace qv::test
