// SPDX-License-Identifier: MIT
// The message layer over the fake endpoint: sizes, partial replies and board error records.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_endpoint.h"
#include "horix.h"
#include "horix_message.h"

namespace {

using namespace horix_test;

// Calls HORIX_msgSend against a fake endpoint and checks both the return code and the bytes left
// in the caller's record. A test pushes the script of the next reply first, makes the call, then
// looks at the frames the endpoint kept. Payloads are written most significant byte first while
// records are little-endian, so a reply of 00000001 shows up in the record as 01000000. One board
// is opened per test and closed after it.
class MessageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(HORIX_open(&board_, "horixpci0"), 0); }
    void TearDown() override { EXPECT_EQ(HORIX_close(board_), 0); }

    // A get of category 59, action 1 whose reply is three u32 fields.
    int GetThree(uint8_t* rec) {
        static const uint8_t reqDesc[] = {0x04, 0xFF};
        // One 0x04 stands for each four-byte field and 0xFF ends the list, so these three fields
        // fill exactly the 12 bytes passed as the record size.
        static const uint8_t repDesc[] = {0x04, 0x04, 0x04, 0xFF};
        const uint8_t inst[4] = {7, 0, 0, 0};
        return HORIX_msgSend(59, 1, 0, 4, inst, reqDesc, repDesc, rec, 12, board_);
    }

    FakeEndpoint endpoint_;
    HORIX_BoardObj* board_ = nullptr;
};

struct ReplyCase {
    const char* name;
    Script script;
    int rc;
    // An empty text skips the comparison; the board error cases use it.
    const char* rec;  // the 12-byte record area afterwards
};

TEST_F(MessageTest, RepliesOfEveryShape) {
    const ReplyCase cases[] = {
        {"whole reply", {.payload = Hex("00000001 00000002 00000003")}, 0, "010000000200000003000000"},
        {"stops after the first field", {.payload = Hex("00000001")}, 0, "010000000000000000000000"},
        {"stops inside a field", {.payload = Hex("00000001 0000")}, 20, "010000000000000000000000"},
        {"longer than its descriptor", {.payload = Hex("00000001 00000002 00000003 FFFFFFFF")}, 0,
         "010000000200000003000000"},
        {"empty", {.payload = {}}, 20, "000000000000000000000000"},
        {"exactly 1024 bytes", {.payload = std::vector<uint8_t>(1024, 0)}, 0, "000000000000000000000000"},
        {"1025 bytes", {.payload = std::vector<uint8_t>(1024, 0), .outLen = 1025}, 20, "EEEEEEEEEEEEEEEEEEEEEEEE"},
        {"board error class 6", {.status = 30007, .payload = Hex("00000006 00000005")}, 20005, ""},
        {"board error class 3", {.status = 30007, .payload = Hex("00000003 00000063")}, 10003, ""},
        {"driver status", {.status = 99, .payload = Hex("00000001 00000002 00000003")}, 99,
         "EEEEEEEEEEEEEEEEEEEEEEEE"},
        {"device control failure", {.error = 22}, 14, "EEEEEEEEEEEEEEEEEEEEEEEE"},
    };
    for (const auto& c : cases) {
        uint8_t rec[12];
        // The 0xEE fill tells a record never touched from one that was cleared: the empty reply
        // leaves zeros, the 1025-byte one leaves 0xEE.
        std::memset(rec, 0xEE, sizeof rec);
        endpoint_.Push(c.script);
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetThree(rec), c.rc) << c.name;
        testing::internal::GetCapturedStderr();
        if (*c.rec != '\0') {
            EXPECT_EQ(ToHex(rec, 12), c.rec) << c.name;
        }
    }
    // The last case failed at the device, yet its request was still recorded.
    const Block b = ParseBlock(endpoint_.Last().buf);
    EXPECT_EQ(b.msgId, 59 * 256 + 1);
    EXPECT_EQ(b.dest, 1);
    EXPECT_EQ(ToHex(b.payload.data(), b.payload.size()), "00000007");
}

TEST_F(MessageTest, ErrorReplyToASetIsDecodedToo) {
    static const uint8_t reqDesc[] = {0x04, 0xFF};
    const uint8_t v[4] = {1, 0, 0, 0};
    uint8_t rec[8];
    endpoint_.Push({.status = 30007, .payload = Hex("00000003 00000001")});
    EXPECT_EQ(HORIX_msgSend(36, 7, 2, 4, v, reqDesc, nullptr, rec, sizeof rec, board_), 10003);
    // Without an error the set has nothing to decode.
    endpoint_.Push({.payload = Hex("00000003")});
    EXPECT_EQ(HORIX_msgSend(36, 7, 2, 4, v, reqDesc, nullptr, rec, sizeof rec, board_), 0);
}

TEST_F(MessageTest, RequestThatDoesNotFitItsDescriptorIsNotSent) {
    static const uint8_t reqDesc[] = {0x04, 0x04, 0xFF};
    const uint8_t v[6] = {};
    uint8_t rec[8];
    const size_t before = endpoint_.Frames().size();
    // The descriptor asks for 4 + 4 bytes and only 6 are given, so the call ends with 20 before
    // any frame leaves.
    EXPECT_EQ(HORIX_msgSend(36, 7, 2, 6, v, reqDesc, nullptr, rec, sizeof rec, board_), 20);
    EXPECT_EQ(endpoint_.Frames().size(), before);
}

}  // namespace
