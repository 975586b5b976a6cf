#pragma once
// One command call from a page: who made it and the channel its answer goes back through.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace qv::runtime {

class AppHandle;

/// The answer channel of one call. Thread-safe; the first answer wins, later ones are ignored.
/// A call dropped without an answer is rejected, so the page's promise always settles.
class Responder {
public:
    using Sink = std::function<void(Result<Json>)>;
    explicit Responder(Sink sink) : sink_(std::move(sink)) {}
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    void answer(Result<Json> outcome);
    void resolve(Json value) { answer(std::move(value)); }
    void reject(std::string error) { answer(fail(std::move(error))); }
    bool answered() const;

private:
    mutable std::mutex mutex_;
    Sink sink_;
};

/// A command call, without its arguments (the command table decodes those into the command's own
/// arguments struct). Cheap to copy: copies share one responder.
struct CommandCall {
    std::string name;
    /// The label of the window whose page made the call.
    std::string window_label;
    /// The origin of the calling page (its top frame), e.g. "app://localhost".
    std::string origin;
    std::shared_ptr<Responder> responder;
    /// The application; valid for as long as the application runs.
    AppHandle* app = nullptr;

    void resolve(Json value) const { responder->resolve(std::move(value)); }
    void reject(std::string error) const { responder->reject(std::move(error)); }
    void answer(Result<Json> outcome) const { responder->answer(std::move(outcome)); }
};

/// "invalid argument `<key>` of command `<name>`: <problem>", the text every refused argument gets.
std::string argument_error(const CommandCall& call, std::string_view key, std::string_view problem);

}  // namespace qv::runtime
