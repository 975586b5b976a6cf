#pragma once
// Desktop services that record what they were asked and answer as the test says.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/desktop.hpp"

namespace qv::test {

class FakeDesktop final : public runtime::Desktop {
public:
    runtime::Result<void> open_with_default_handler(std::string_view uri) override {
        std::lock_guard lock(mutex_);
        if (failure_) return runtime::fail(*failure_);
        opened_.emplace_back(uri);
        return {};
    }

    runtime::Result<void> show_notification(const runtime::DesktopNotification& notification) override {
        std::lock_guard lock(mutex_);
        if (failure_) return runtime::fail(*failure_);
        shown_.push_back(notification.title + " | " + notification.body);
        return {};
    }

    /// From now on every request fails with `text`.
    void fail_with(std::string text) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(text);
    }

    std::vector<std::string> opened() {
        std::lock_guard lock(mutex_);
        return opened_;
    }

    /// "<title> | <body>" of each notification shown.
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    std::mutex mutex_;
    std::optional<std::string> failure_;
    std::vector<std::string> opened_;
    std::vector<std::string> shown_;
};

}  // namespace qv::test
