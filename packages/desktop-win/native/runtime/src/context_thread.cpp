/*
 * Runs a context factory on its own thread with a stack of kContextThreadStack bytes, waits for it
 * to finish, and returns either the context or the reason it failed. The job lives on the caller's
 * stack and is read only after the join.
 */
#include "runtime/context_thread.hpp"

#include <pthread.h>

#include <exception>
#include <optional>

#include "runtime/os_error.hpp"

namespace qv::runtime {

namespace {

struct Job {
    std::function<Context()> make;
    std::optional<Context> context;
    std::string panic;
};

void* run_job(void* raw) {
    auto* job = static_cast<Job*>(raw);
    pthread_setname_np(pthread_self(), "qv-context");
    try {
        // Every exception is caught so that none leaves the thread function. Its message becomes
        // the panic text.
        job->context = job->make();
    } catch (const std::exception& error) {
        job->panic = error.what();
    } catch (...) {
        job->panic = "unknown exception";
    }
    return nullptr;
}

}  // namespace

std::expected<Context, ContextThreadFailure> create_context_on_thread(std::function<Context()> make) {
    Job job{std::move(make), std::nullopt, {}};
    pthread_attr_t attributes;
    if (int rc = pthread_attr_init(&attributes); rc != 0)
        return std::unexpected(ContextThreadFailure{ContextThreadFailure::Kind::thread_not_started, os_error_text(rc)});
    int rc = pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread{};
    // If setting the stack size fails, no thread is created, and that error code is reported as
    // thread_not_started.
    if (rc == 0) rc = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (rc != 0)
        return std::unexpected(ContextThreadFailure{ContextThreadFailure::Kind::thread_not_started, os_error_text(rc)});
    pthread_join(thread, nullptr);
    // An empty context after the join means the factory threw.
    if (!job.context) return std::unexpected(ContextThreadFailure{ContextThreadFailure::Kind::panicked, job.panic});
    return std::move(*job.context);
}

}  // namespace qv::runtime
