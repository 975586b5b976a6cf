// Building the application context on its own thread.

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "runtime/context_thread.hpp"

namespace {

// The builder runs on the new thread, so the stack size and the name it reads belong to that
// thread. They are captured by reference and asserted after the call returns.
TEST(ContextThread, RunsOnANamedThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    // Sixteen bytes is the Linux limit for a thread name, its terminating NUL included, and
    // "qv-context" fits in it.
    char name[16] = {};
    auto context = qv::runtime::create_context_on_thread([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
        qv::runtime::Context made;
        made.config.product_name = "Made";
        return made;
    });
    ASSERT_TRUE(context);
    EXPECT_EQ(context->config.product_name, "Made");
    // 8 × 1024 × 1024 = 8,388,608 bytes.
    EXPECT_EQ(stack, 8u * 1024 * 1024);
    EXPECT_STREQ(name, "qv-context");
}

// An exception that escapes the builder comes back as an error value, with kind panicked and the
// exception's what() text. It does not propagate to the caller.
TEST(ContextThread, AThrowingBuilderIsReportedAsAPanic) {
    auto context = qv::runtime::create_context_on_thread(
        []() -> qv::runtime::Context { throw std::runtime_error("embedded table corrupt"); });
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error().kind, qv::runtime::ContextThreadFailure::Kind::panicked);
    EXPECT_EQ(context.error().message, "embedded table corrupt");
}

}  // namespace
