// SPDX-License-Identifier: MIT
// Every family function against the fake endpoint: the exact request frame and the reply decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "fake_endpoint.h"
#include "family_rows.h"
#include "horix.h"
#include "horix_endpoint_proto.h"
#include "horix_shapes.h"

namespace {

using namespace horix_test;
namespace ep = horix::endpoint;

// Size of each buffer. It has to exceed the longest expected output by at least one byte, because
// ExpectOut also reads the byte after it.
constexpr size_t kArea = 1200;

// Opens a board on the fake endpoint for each test and lends the rows one input and three output
// buffers. A test queues a reply with Push, makes the call, then inspects the captured frame and
// the buffers.
class FamilyTest : public testing::Test {
protected:
    void SetUp() override {
        // The cast wraps the pattern: byte 254 is FF, byte 255 is 00 and byte 256 is 01 again.
        for (size_t i = 0; i < kArea; ++i) in_[i] = static_cast<uint8_t>(i + 1);
        Reset();
        ASSERT_EQ(HORIX_open(&board_, "\\\\.\\horixpci0"), 0);
    }
    void TearDown() override {
        // gtest runs TearDown even when the ASSERT in SetUp fails, so the handle may still be null
        // here.
        if (board_ != nullptr) {
            EXPECT_EQ(HORIX_close(board_), 0);
        }
    }
    // Rows share the output buffers, so they are refilled before each row; otherwise bytes left by
    // the previous row could hide a missing write or look like an overrun.
    void Reset() {
        std::memset(o1_, 0xEE, kArea);
        std::memset(o2_, 0xEE, kArea);
        std::memset(o3_, 0xEE, kArea);
    }
    Io io() { return {in_, o1_, o2_, o3_}; }
    static void ExpectOut(const char* name, const uint8_t* out, const std::string& want, const char* which) {
        // Two hex digits make one byte: "C0A8010A" gives n = 4, so out[0] to out[3] are compared
        // and out[4] must still be EE. The comparison is on text, so the expected string needs
        // upper-case digits without spaces.
        const size_t n = want.size() / 2;
        EXPECT_EQ(ToHex(out, n), want) << name << " " << which;
        EXPECT_EQ(out[n], 0xEE) << name << " " << which << " written past its end";
    }

    FakeEndpoint endpoint_;
    HORIX_BoardObj* board_ = nullptr;
    alignas(8) uint8_t in_[kArea];
    alignas(8) uint8_t o1_[kArea];
    alignas(8) uint8_t o2_[kArea];
    alignas(8) uint8_t o3_[kArea];
};

TEST_F(FamilyTest, EveryFunctionSendsItsFrameAndDecodesItsReply) {
    const auto rows = FamilyRows();
    for (const Row& row : rows) {
        Reset();
        // The reply has to be queued before the call, which consumes it while running.
        endpoint_.Push({.payload = Hex(row.reply)});
        // A failed call ends the whole test, while the EXPECT checks below report a mismatch and
        // go on to the next row.
        ASSERT_EQ(row.call(board_, io()), 0) << row.name;
        const Frame f = endpoint_.Last();
        EXPECT_EQ(f.code, row.set ? ep::kIoctlSet : ep::kIoctlGet) << row.name;
        const std::vector<uint8_t> req = Hex(row.req);
        // A frame is a 28-byte header, the request and 1024 bytes of reply room, so a 16-byte
        // request makes 28 + 16 + 1024 = 1068 bytes.
        ASSERT_EQ(f.buf.size(), 28 + req.size() + 1024) << row.name;
        const Block b = ParseBlock(f.buf);
        EXPECT_EQ(b.dest, 1) << row.name;
        EXPECT_EQ(b.msgId, row.msgId) << row.name;
        EXPECT_EQ(b.reserved, 0u) << row.name;
        EXPECT_EQ(b.inLen, req.size()) << row.name;
        // The reply area starts right behind the request, so its offset equals the request length.
        EXPECT_EQ(b.outOffset, req.size()) << row.name;
        EXPECT_EQ(b.outMax, 1024u) << row.name;
        EXPECT_EQ(ToHex(b.payload.data(), b.payload.size()), row.req) << row.name;
        // A row without a first output must leave that buffer untouched.
        if (row.out1.empty()) {
            EXPECT_EQ(o1_[0], 0xEE) << row.name;
        } else {
            ExpectOut(row.name, o1_, row.out1, "out1");
        }
        if (!row.out2.empty()) ExpectOut(row.name, o2_, row.out2, "out2");
        if (!row.out3.empty()) ExpectOut(row.name, o3_, row.out3, "out3");
    }
}

// The shape list the emulator answers from must say the same as the fixed vectors.
TEST_F(FamilyTest, MessageShapesMatchTheRows) {
    const auto rows = FamilyRows();
    const auto shapes = horix::AllMessageShapes();
    // Equal counts, a shape found for each row and distinct row names (checked after the loop)
    // together make the match one to one, so no shape is left without a row.
    ASSERT_EQ(rows.size(), shapes.size());
    std::set<std::string> names;
    for (const Row& row : rows) {
        names.insert(row.name);
        const horix::MessageShape* s = nullptr;
        for (const auto& m : shapes) {
            // The conversion to std::string compares the characters; two plain char pointers would
            // compare addresses.
            if (std::string(m.name) == row.name) s = &m;
        }
        ASSERT_NE(s, nullptr) << row.name;
        // The category is the high byte and the action the low byte: category 2 with action 5
        // would be 2 * 256 + 5 = 0x0205.
        EXPECT_EQ(s->category * 256 + s->action, row.msgId) << row.name;
        EXPECT_EQ(s->direction != 0, row.set) << row.name;
        EXPECT_EQ(horix::RequestLength(*s), row.req.size() / 2) << row.name;
    }
    EXPECT_EQ(names.size(), rows.size());
    const auto* bcd = horix::FindMessageShape(HORIX_CAT_CS, 5, 0, HORIX_TIME_FORMAT_BCD);
    ASSERT_NE(bcd, nullptr);
    EXPECT_STREQ(bcd->name, "HORIX_CS_getTimeBcd");
    // Eight 32-bit words: the format tag and the seven time fields.
    EXPECT_EQ(horix::ReplyAreaSize(*bcd), 32u);
    EXPECT_EQ(horix::FindMessageShape(HORIX_CAT_CS, 4, 0), nullptr);
}

TEST_F(FamilyTest, BoardErrorLeavesTheCallersStorageAlone) {
    for (const Row& row : FamilyRows()) {
        Reset();
        endpoint_.Push({.status = 30007, .payload = Hex("00000003 00000009")});
        // The caller gets 10003, not the 30007 queued as the status.
        EXPECT_EQ(row.call(board_, io()), 10003) << row.name;
        EXPECT_EQ(o1_[0], 0xEE) << row.name;
        EXPECT_EQ(o2_[0], 0xEE) << row.name;
    }
}

TEST_F(FamilyTest, NullBoardGivesOneAndSendsNothing) {
    // The open in SetUp has already sent a frame, so the count is compared with this starting
    // value instead of zero.
    const size_t before = endpoint_.Frames().size();
    for (const Row& row : FamilyRows()) EXPECT_EQ(row.call(nullptr, io()), 1) << row.name;
    EXPECT_EQ(endpoint_.Frames().size(), before);
}

TEST_F(FamilyTest, NullPointersAreRefusedBeforeAnythingIsSent) {
    HORIX_US_HeaderObj header{};
    HORIX_US_OcCtrlObj ctrl{};
    uint32_t v = 0;
    // The calls run while the array is being initialised, so rc already holds each result when the
    // loop compares it. Functions with several pointers get a valid one first in some cases, to
    // reach the check of the next.
    struct Case {
        const char* name;
        int rc;
        int want;
    } cases[] = {
        {"getEthernetItf", HORIX_PTR_getEthernetItf(board_, 0, nullptr), 17},
        {"getNumInst", HORIX_PTR_getNumInst(board_, nullptr), 17},
        {"getValidity second", HORIX_PTR_getValidity(board_, 0, &v, nullptr), 17},
        {"SS_getSync", HORIX_SS_getSync(board_, nullptr), 17},
        {"CS_getTimeSec first", HORIX_CS_getTimeSec(board_, nullptr, &v), 17},
        {"RS_getTable selector", HORIX_RS_getTable(board_, nullptr, nullptr), 17},
        {"FS_getVersion", HORIX_FS_getVersion(board_, &v, nullptr), 17},
        {"LS_setAlarm", HORIX_LS_setAlarm(board_, &v, nullptr), 17},
        {"US_start", HORIX_US_start(board_, nullptr), 1},
        {"US_startOC first", HORIX_US_startOC(board_, nullptr, nullptr), 1},
        {"US_startOC second", HORIX_US_startOC(board_, &ctrl, nullptr), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rc, c.want) << c.name;
    (void)header;
    // Only the properties query of the open reached the endpoint.
    EXPECT_EQ(endpoint_.Frames().size(), 1u);
}

TEST_F(FamilyTest, EthernetSetCarriesAddressesAsTheirFourBytes) {
    HORIX_PTR_EthernetItfObj itf{};
    itf.dhcpEnabled = 0;
    const uint8_t ip[4] = {192, 168, 1, 10};
    // The address is copied as bytes and must appear in the same order, C0 A8 01 0A, whereas a
    // 32-bit field has its bytes reversed. The fields left at zero supply the zeros around it.
    std::memcpy(itf.ipAddress, ip, 4);
    ASSERT_EQ(HORIX_PTR_setEthernetItf(board_, 0, &itf), 0);
    const Block b = ParseBlock(endpoint_.Last().buf);
    EXPECT_EQ(ToHex(b.payload.data(), b.payload.size()), "00000000" "00000000" "C0A8010A" + Zeros(12));
}

TEST_F(FamilyTest, BcdTimeOfTheBoardViewer) {
    // Each word arrives with its high byte first, and BCD digits read the same in hex: 00002010
    // becomes 0x2010, the year 2010.
    endpoint_.Push({.payload = Hex("00000002 00002010 00000123 00000012 00000034 00000056 00000789 00000012")});
    HORIX_TimeBcdObj t{};
    ASSERT_EQ(HORIX_CS_getTimeBcd(board_, &t), 0);
    EXPECT_EQ(t.year, 0x2010u);  // the tag (2) is not compared with the format asked for
    EXPECT_EQ(t.dayOfYear, 0x123u);
    EXPECT_EQ(t.hour, 0x12u);
    EXPECT_EQ(t.minute, 0x34u);
    EXPECT_EQ(t.second, 0x56u);
    EXPECT_EQ(t.millisecond, 0x789u);
    EXPECT_EQ(t.microsecond, 0x012u);
}

TEST_F(FamilyTest, ReferenceTableWithTooFewEntriesGivesTwenty) {
    HORIX_RS_EntryObj table[15];
    // The 5A fill shows whether a refused reply touched the table.
    std::memset(table, 0x5A, sizeof table);
    const uint32_t selector = 2;
    // 48 bytes hold only three of the fifteen 16-byte entries.
    endpoint_.Push({.payload = Hex(P(0, 48))});
    EXPECT_EQ(HORIX_RS_getTable(board_, &selector, table), 20);
    EXPECT_EQ(table[0].enable, 0x5A5A5A5Au);
    // Fourteen entries and the first two fields of the fifteenth: the group may end inside its
    // last repetition, and the rest of that entry reads as zero.
    endpoint_.Push({.payload = Hex(P(0, 14 * 16 + 8))});
    // The table still holds 5A from the refused call, so an empty timeRef shows that the missing
    // tail was cleared. The reply is 14 * 16 + 8 = 232 of 240 bytes.
    EXPECT_EQ(HORIX_RS_getTable(board_, &selector, table), 0);
    EXPECT_STREQ(table[14].timeRef, "");
}

}  // namespace
