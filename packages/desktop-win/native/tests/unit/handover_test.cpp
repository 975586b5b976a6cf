// The handover message between a later launch and the running instance: any argument bytes
// survive the trip, and nothing a peer sends is more than a refused message.

#include <gtest/gtest.h>

#include <random>

#include "runtime/handover.hpp"

namespace {

using qv::runtime::Handover;

// Does what the receiving side does: reads the fixed-size header for the body length, checks the
// rest of the message is exactly that long, then decodes the body.
qv::runtime::Result<Handover> round_trip(const std::string& message) {
    auto length = qv::runtime::handover_body_length(message.substr(0, qv::runtime::kHandoverHeaderBytes));
    if (!length) return qv::runtime::fail(length.error());
    if (message.size() - qv::runtime::kHandoverHeaderBytes != *length) return qv::runtime::fail("length mismatch");
    return qv::runtime::decode_handover_body(std::string_view(message).substr(qv::runtime::kHandoverHeaderBytes));
}

TEST(Handover, AnyArgumentBytesArriveUnchanged) {
    const std::vector<Handover> cases = {
        {"", {}},
        {"/home/u", {"/usr/bin/quorvane"}},
        {"/tmp", {"/p", std::string("nul\0inside", 10), "\xff\xfe not utf-8", "", "quorvane://x?y=z"}},
        {"/", {"/p", std::string(1 << 20, 'x')}},
    };
    for (const Handover& sent : cases) {
        auto message = qv::runtime::encode_handover(sent);
        ASSERT_TRUE(message) << message.error();
        auto received = round_trip(*message);
        ASSERT_TRUE(received) << received.error();
        EXPECT_EQ(received->working_directory, sent.working_directory);
        EXPECT_EQ(received->args, sent.args);
    }
}

TEST(Handover, ArgumentsBeyondTheBoundsAreRefusedBeforeSending) {
    // An argument as long as the whole byte bound, next to the other fields, is refused, as is one
    // argument over the count bound.
    EXPECT_FALSE(qv::runtime::encode_handover({"/", {"/p", std::string(qv::runtime::kMaxHandoverBytes, 'x')}}));
    EXPECT_FALSE(qv::runtime::encode_handover({"/", std::vector<std::string>(qv::runtime::kMaxHandoverArgs + 1)}));
}

TEST(Handover, MalformedMessagesAreRefusedWhole) {
    auto good = *qv::runtime::encode_handover({"/w", {"/p", "arg"}});
    const std::string body = good.substr(qv::runtime::kHandoverHeaderBytes);
    struct Case {
        const char* what;
        std::string header;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"foreign magic", "GET /\r\n", body},
        {"a header cut short", good.substr(0, 5), body},
        {"a length beyond the bound", std::string("QVH1") + std::string("\xff\xff\xff\x7f", 4), body},
        {"a body cut short", good.substr(0, 8), body.substr(0, body.size() - 1)},
        {"bytes after the end", good.substr(0, 8), body + "x"},
        {"a count the body cannot hold", good.substr(0, 8), std::string("\2\0\0\0/w\xff\xff\xff\x0f", 10)},
    };
    for (const Case& c : cases) {
        auto length = qv::runtime::handover_body_length(c.header);
        auto decoded = qv::runtime::decode_handover_body(c.body);
        // A case passes if either half is refused, since each case corrupts only the header or
        // only the body.
        EXPECT_TRUE(!length || !decoded) << c.what;
    }
}

TEST(Handover, RandomBytesNeverDecodeIntoMoreThanTheyHold) {
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 64, '\0');
        // About one byte in six is zero, so small counts and lengths turn up often.
        for (char& c : bytes) c = static_cast<char>(random() % 6 == 0 ? 0 : random());
        auto decoded = qv::runtime::decode_handover_body(bytes);
        if (!decoded) continue;
        std::size_t held = decoded->working_directory.size();
        for (const auto& arg : decoded->args) held += arg.size();
        // Decoded strings never total more bytes than the input, so no length or count field makes
        // the decoder produce more than it received.
        EXPECT_LE(held, bytes.size());
    }
}

}  // namespace
