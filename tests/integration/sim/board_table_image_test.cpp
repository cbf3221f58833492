// SPDX-License-Identifier: MIT
// Reference table, image update, stored images and logs against the emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "horix.h"
#include "board_handle.h"

namespace {

// Exercises the reference table, the two-image update, the stored images and the log calls against
// an emulator with short phases. Upload sends what MakeImage builds as start, data blocks and end,
// and PollUntil then waits, since programming goes on after the last call has returned. The update
// calls succeed even for a broken transfer; its failure appears in the state read afterwards.
// Where the overall state shows the other image, the tests ask the emulator's control line for the
// state of one kind.
class BoardTables : public ::testing::Test {
protected:
    SimProcess sim{{"--phase-ms", "40"}};
};

// The record starts out zeroed, and strncpy pads names shorter than four characters with zeros, so
// the comparison of whole strings works on three-letter names.
HORIX_RS_EntryObj Entry(uint32_t prio, const char* time, const char* pps) {
    HORIX_RS_EntryObj e{};
    e.enable = 1;
    e.priority = prio;
    std::strncpy(e.timeRef, time, 4);
    std::strncpy(e.ppsRef, pps, 4);
    return e;
}

TEST_F(BoardTables, ReferenceTableAddsIntoFreeSlotsAndDeletesByIndex) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    // Table number 2 selects the working table, the one that add and delete change; 3 is past the
    // last valid number.
    const uint32_t working = 2;
    HORIX_RS_EntryObj table[15];
    ASSERT_EQ(0, HORIX_RS_getTable(h.b, &working, table));
    EXPECT_STREQ("GPS", table[0].timeRef);
    EXPECT_STREQ("PTP", table[1].timeRef);
    EXPECT_EQ(0u, table[3].enable);

    // The first add lands in slot 3; the table fills up to 15 and the next add is refused.
    for (uint32_t i = 3; i < 15; ++i) {
        // The priority equals the slot the entry should land in, so slot 14 can be recognised
        // later by its priority of 14.
        HORIX_RS_EntryObj e = Entry(i, "NTP", "PPS");
        ASSERT_EQ(0, HORIX_RS_addEntry(h.b, &e)) << i;
    }
    HORIX_RS_EntryObj extra = Entry(1, "DCF", "DCF");
    EXPECT_EQ(20001, HORIX_RS_addEntry(h.b, &extra));

    // Deleting frees slot 1 without moving the entries behind it: the next add goes into the gap,
    // and slot 14 keeps its entry.
    ASSERT_EQ(0, HORIX_RS_deleteEntry(h.b, 1));
    ASSERT_EQ(0, HORIX_RS_addEntry(h.b, &extra));
    ASSERT_EQ(0, HORIX_RS_getTable(h.b, &working, table));
    EXPECT_STREQ("DCF", table[1].timeRef);
    EXPECT_STREQ("NTP", table[14].timeRef);
    EXPECT_EQ(14u, table[14].priority);
    EXPECT_EQ(10005, HORIX_RS_deleteEntry(h.b, 15));

    HORIX_RS_EntryObj one{};
    ASSERT_EQ(0, HORIX_RS_getEntry(h.b, 1, &one));
    EXPECT_STREQ("DCF", one.ppsRef);
    ASSERT_EQ(0, HORIX_RS_setPriority(h.b, 1, 9));
    ASSERT_EQ(0, HORIX_RS_setEnable(h.b, 1, 0));
    uint32_t prio = 0, en = 9;
    ASSERT_EQ(0, HORIX_RS_getPriority(h.b, 1, &prio));
    ASSERT_EQ(0, HORIX_RS_getEnable(h.b, 1, &en));
    EXPECT_EQ(9u, prio);
    EXPECT_EQ(0u, en);
    HORIX_RS_EntryObj best{};
    ASSERT_EQ(0, HORIX_RS_getBestRef(h.b, &best));
    EXPECT_STREQ("GPS", best.timeRef);

    // User default saved from the working table, factory default brought back.
    ASSERT_EQ(0, HORIX_RS_saveUserDef(h.b));
    ASSERT_EQ(0, HORIX_RS_setFactDef(h.b));
    ASSERT_EQ(0, HORIX_RS_getTable(h.b, &working, table));
    EXPECT_STREQ("PTP", table[1].timeRef);
    ASSERT_EQ(0, HORIX_RS_setUserDef(h.b));
    ASSERT_EQ(0, HORIX_RS_getTable(h.b, &working, table));
    EXPECT_STREQ("DCF", table[1].timeRef);
    const uint32_t noSuchTable = 3;
    EXPECT_EQ(10005, HORIX_RS_getTable(h.b, &noSuchTable, table));

    HORIX_RS_StateObj states[16];
    ASSERT_EQ(0, HORIX_RS_getStateTable(h.b, states));
    EXPECT_STREQ("GPS", states[0].ref);
    EXPECT_EQ(1u, states[0].state1);
}

// An image file: version text, kind and length in the header, a trailer at the end.
std::vector<uint8_t> MakeImage(const char version[4], uint32_t kind, size_t len) {
    std::vector<uint8_t> img(len);
    // The pattern repeats after 256 bytes, so full blocks of 1024 behind the first one are
    // identical. The block with the header is the one that differs, and it is the one Upload can
    // move out of order.
    for (size_t i = 0; i < len; ++i) img[i] = static_cast<uint8_t>(i * 7 + kind);
    std::memcpy(img.data(), version, 4);
    const uint32_t words[2] = {kind, static_cast<uint32_t>(len)};
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b) img[4 + 4 * w + b] = static_cast<uint8_t>(words[w] >> (24 - 8 * b));
    return img;
}

// The bytes are widened to unsigned before the shift, so a first byte of 0x80 or more doesn't run
// into the sign bit of an int. Four readable bytes are required.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Sends an image as the update dialog does; the number of data blocks may be cut or padded.
void Upload(HORIX_BoardObj* b, const std::vector<uint8_t>& img, int extraBlocks = 0, bool firstBlockLast = false) {
    // The three header words come out of the image itself, the version text being read as a number
    // like the others.
    const HORIX_US_HeaderObj header{Be32(&img[0]), Be32(&img[4]), Be32(&img[8])};
    ASSERT_EQ(0, HORIX_US_start(b, &header));
    std::vector<size_t> offsets;
    // 2500 bytes give the offsets 0, 1024 and 2048; 3072 bytes give the same three, with no empty
    // block at the end.
    for (size_t off = 0; off < img.size(); off += 1024) offsets.push_back(off);
    // Turns 0, 1024, 2048 into 1024, 2048, 0.
    if (firstBlockLast) std::rotate(offsets.begin(), offsets.begin() + 1, offsets.end());
    // Extra blocks repeat the first one after the image is complete, which takes the transfer past
    // the length in the header.
    for (int i = 0; i < extraBlocks; ++i) offsets.push_back(0);
    for (size_t off : offsets) {
        HORIX_US_DataObj d{};
        d.imageKind = header.imageKind;
        // The last block may be short: for 2500 bytes it copies 452, and the rest of the zeroed
        // record stays 0.
        std::memcpy(d.data, &img[off], std::min<size_t>(1024, img.size() - off));
        // A block in the wrong place or beyond the end is still expected to return 0; the fault is
        // left for the caller to find in the state.
        ASSERT_EQ(0, HORIX_US_data(b, &d));
    }
    HORIX_US_EndObj end{};
    end.imageKind = header.imageKind;
    // The last eight bytes form the trailer, four sent raw and four as a number. In an image of
    // 2500 bytes they start at 2492 and 2496.
    std::memcpy(end.raw, &img[img.size() - 8], 4);
    end.value = Be32(&img[img.size() - 4]);
    ASSERT_EQ(0, HORIX_US_end(b, &end));
}

// Polls the update state until `done` holds or five seconds pass.
HORIX_US_StateObj PollUntil(HORIX_BoardObj* b, bool (*done)(const HORIX_US_StateObj&)) {
    HORIX_US_StateObj s{};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // EXPECT instead of ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_EQ(0, HORIX_US_getState(b, &s));
        if (done(s)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After a timeout this is simply the last state seen, so the caller has to check it.
    return s;
}

TEST_F(BoardTables, BothImagesReachOneHundredAndSetTheVersions) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    uint32_t fw = HORIX_IMAGE_FIRMWARE, fpga = HORIX_IMAGE_FPGA;
    // Four characters without a terminator, hence memcmp and not a string comparison.
    char version[4];
    ASSERT_EQ(0, HORIX_FS_getVersion(h.b, &fw, version));
    EXPECT_EQ(0, std::memcmp("2.10", version, 4));

    // FPGA first, then firmware right behind it, as the update dialog sends them.
    auto fpgaImage = MakeImage("1.3B", HORIX_IMAGE_FPGA, 2500);
    auto fwImage = MakeImage("2.5F", HORIX_IMAGE_FIRMWARE, 3072);
    Upload(h.b, fpgaImage);
    HORIX_US_StateObj s{};
    ASSERT_EQ(0, HORIX_US_getState(h.b, &s));
    EXPECT_EQ(uint32_t{HORIX_IMAGE_FPGA}, s.imageKind);
    EXPECT_GE(s.state, uint32_t{HORIX_US_STATE_CRC_RAM});
    // The FPGA image is still being worked on here, so the firmware upload below starts while the
    // first one is unfinished.
    EXPECT_LT(s.progress, 100u);
    Upload(h.b, fwImage);
    s = PollUntil(h.b, [](const HORIX_US_StateObj& st) { return st.progress == 100; });
    EXPECT_EQ(100u, s.progress);
    EXPECT_EQ(uint32_t{HORIX_IMAGE_FIRMWARE}, s.imageKind);
    EXPECT_EQ(uint32_t{HORIX_US_STATE_CRC_FLASH}, s.state);

    ASSERT_EQ(0, HORIX_FS_getVersion(h.b, &fw, version));
    EXPECT_EQ(0, std::memcmp("2.5F", version, 4));
    ASSERT_EQ(0, HORIX_FS_getVersion(h.b, &fpga, version));
    EXPECT_EQ(0, std::memcmp("1.3B", version, 4));
    HORIX_US_HeaderObj header{};
    uint32_t crc = 0;
    ASSERT_EQ(0, HORIX_FS_getHeader(h.b, &fpga, &header));
    EXPECT_EQ(2500u, header.word3);
    ASSERT_EQ(0, HORIX_FS_getCrc(h.b, &fpga, &crc));
    // The stored CRC is the last four bytes of the image as sent, the same ones Upload passes as
    // the end value.
    EXPECT_EQ(Be32(&fpgaImage[2496]), crc);
    ASSERT_EQ(0, HORIX_FS_calcCrc(h.b, &fpga, &crc));
    uint32_t noImage = 2;
    EXPECT_EQ(10005, HORIX_FS_getVersion(h.b, &noImage, version));
}

TEST_F(BoardTables, BrokenTransfersEndInFailed) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    auto img = MakeImage("9.9Z", HORIX_IMAGE_FPGA, 2500);
    struct Case {
        const char* what;
        int extraBlocks;
        bool firstBlockLast;
    };
    // Both cases send the same image and spoil it in one way each. The second also shows that a
    // new start is accepted after a failed transfer.
    for (const Case& c : {Case{"beyond the announced length", 1, false}, Case{"out of order", 0, true}}) {
        Upload(h.b, img, c.extraBlocks, c.firstBlockLast);
        HORIX_US_StateObj s{};
        ASSERT_EQ(0, HORIX_US_getState(h.b, &s));
        EXPECT_EQ(uint32_t{HORIX_US_STATE_FAILED}, s.state) << c.what;
    }
    uint32_t fpga = HORIX_IMAGE_FPGA;
    char version[4];
    ASSERT_EQ(0, HORIX_FS_getVersion(h.b, &fpga, version));
    EXPECT_EQ(0, std::memcmp("1.07", version, 4));  // the stored image is untouched

    // Cancel drops a transfer that was going on.
    const HORIX_US_HeaderObj header{Be32(&img[0]), Be32(&img[4]), Be32(&img[8])};
    // No blocks follow, so the cancel meets an open transfer and must lead to IDLE, not to the
    // FAILED left by the loop.
    ASSERT_EQ(0, HORIX_US_start(h.b, &header));
    ASSERT_EQ(0, HORIX_US_cancel(h.b, 1));
    HORIX_US_StateObj s{};
    ASSERT_EQ(0, HORIX_US_getState(h.b, &s));
    EXPECT_EQ(uint32_t{HORIX_US_STATE_IDLE}, s.state);
}

TEST_F(BoardTables, AFailedImageStaysFailedWhenTheOtherFinishes) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    // The FPGA image fails (blocks out of order); the firmware image behind it goes through.
    Upload(h.b, MakeImage("1.3B", HORIX_IMAGE_FPGA, 2500), 0, true);
    Upload(h.b, MakeImage("2.5F", HORIX_IMAGE_FIRMWARE, 3072));
    std::string show;
    // At most 500 rounds with 10 ms of sleep, so about five seconds. The control line prints state
    // and progress for each kind: 5,100 is a finished image and 6 a failed one.
    for (int i = 0; i < 500 && show.find("firmware=5,100") == std::string::npos; ++i) {
        show = sim.CtlLine("show");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(std::string::npos, show.find("firmware=5,100")) << show;
    EXPECT_NE(std::string::npos, show.find("fpga=6,0")) << show;
    // Once nothing is in progress, the state shows the failure, not the other image's 100 %.
    HORIX_US_StateObj s{};
    ASSERT_EQ(0, HORIX_US_getState(h.b, &s));
    EXPECT_EQ(uint32_t{HORIX_IMAGE_FPGA}, s.imageKind);
    EXPECT_EQ(uint32_t{HORIX_US_STATE_FAILED}, s.state);
    EXPECT_NE(100u, s.progress);
    uint32_t fw = HORIX_IMAGE_FIRMWARE;
    char version[4];
    ASSERT_EQ(0, HORIX_FS_getVersion(h.b, &fw, version));
    EXPECT_EQ(0, std::memcmp("2.5F", version, 4));

    // A new FPGA upload clears the failure, and its success is what shows then.
    Upload(h.b, MakeImage("1.3C", HORIX_IMAGE_FPGA, 2500));
    // The firmware had reached 100 before, so the image kind is checked next to make sure that
    // this 100 belongs to the FPGA.
    s = PollUntil(h.b, [](const HORIX_US_StateObj& st) { return st.progress == 100; });
    EXPECT_EQ(uint32_t{HORIX_IMAGE_FPGA}, s.imageKind);
    EXPECT_EQ(uint32_t{HORIX_US_STATE_CRC_FLASH}, s.state);
    EXPECT_NE(std::string::npos, sim.CtlLine("show").find("fpga=5,100"));
}

TEST_F(BoardTables, ImageFaultFailsTheNextUploadOfItsKindWhereItWasTold) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    // rfind with position 0 looks at the start of the reply alone, so the reply may go on after
    // its OK.
    ASSERT_EQ(0, sim.CtlLine("fault image-fail=fpga image-fail-at=70").rfind("OK", 0));

    // The firmware image is not the one named: it goes through.
    Upload(h.b, MakeImage("2.5F", HORIX_IMAGE_FIRMWARE, 3072));
    auto s = PollUntil(h.b, [](const HORIX_US_StateObj& st) { return st.progress == 100; });
    EXPECT_EQ(uint32_t{HORIX_US_STATE_CRC_FLASH}, s.state);

    // The FPGA image climbs through the programming phases and stops in Failed at 70 %.
    Upload(h.b, MakeImage("1.3B", HORIX_IMAGE_FPGA, 2500));
    uint32_t highest = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(0, HORIX_US_getState(h.b, &s));
        if (s.state == HORIX_US_STATE_FAILED) break;
        // Recorded after the check for Failed, so `highest` holds progress from running phases and
        // must stay below the 70 at which the failure is reported.
        highest = std::max(highest, s.progress);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(uint32_t{HORIX_US_STATE_FAILED}, s.state);
    EXPECT_EQ(uint32_t{HORIX_IMAGE_FPGA}, s.imageKind);
    EXPECT_EQ(70u, s.progress);
    EXPECT_LT(highest, 70u);
    uint32_t fpga = HORIX_IMAGE_FPGA;
    char version[4];
    ASSERT_EQ(0, HORIX_FS_getVersion(h.b, &fpga, version));
    EXPECT_EQ(0, std::memcmp("1.07", version, 4)) << "a failed image is not stored";
    // The switch was taken by that upload: the next one goes through.
    EXPECT_NE(std::string::npos, sim.CtlLine("faults board=0").find("image-fail=off"));
    Upload(h.b, MakeImage("1.3C", HORIX_IMAGE_FPGA, 2500));
    // Stops on Failed as well, so an unexpected failure is reported at once instead of after the
    // full five seconds.
    s = PollUntil(h.b, [](const HORIX_US_StateObj& st) { return st.progress == 100 || st.state == HORIX_US_STATE_FAILED; });
    EXPECT_EQ(uint32_t{HORIX_US_STATE_CRC_FLASH}, s.state);

    // Below 20 % the upload fails while its blocks arrive; clear takes back a switch not yet used.
    ASSERT_EQ(0, sim.CtlLine("fault image-fail=both image-fail-at=10").rfind("OK", 0));
    Upload(h.b, MakeImage("2.6A", HORIX_IMAGE_FIRMWARE, 5000));
    // Read once without polling: the failure has to be there as soon as the upload returns.
    ASSERT_EQ(0, HORIX_US_getState(h.b, &s));
    EXPECT_EQ(uint32_t{HORIX_US_STATE_FAILED}, s.state);
    EXPECT_EQ(uint32_t{HORIX_IMAGE_FIRMWARE}, s.imageKind);
    EXPECT_GE(s.progress, 10u);
    EXPECT_LT(s.progress, 20u);
    // The switch was set for both kinds and the firmware upload used up its half, so the FPGA's
    // half remains until the clear.
    EXPECT_NE(std::string::npos, sim.CtlLine("faults").find("image-fail=fpga"));
    ASSERT_EQ(0, sim.CtlLine("clear").rfind("OK", 0));
    Upload(h.b, MakeImage("1.3D", HORIX_IMAGE_FPGA, 2500));
    // The failed firmware image is what the overall state shows from now on: ask for the FPGA's own.
    std::string show;
    // Ends on success or failure; the check after the loop accepts success alone and prints the
    // last reply otherwise.
    for (int i = 0; i < 500 && show.find(" fpga=5,100") == std::string::npos && show.find(" fpga=6,") == std::string::npos; ++i) {
        show = sim.CtlLine("show");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(std::string::npos, show.find(" fpga=5,100")) << show;
}

TEST_F(BoardTables, LogsVersionAndSerialNumber) {
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    // Room for six and 32 characters, each with its terminating zero.
    char version[7], serial[33];
    ASSERT_EQ(0, HORIX_LS_getVersion(h.b, version));
    EXPECT_STREQ("HX1.42", version);
    ASSERT_EQ(0, HORIX_LS_getSerialNo(h.b, serial));
    EXPECT_EQ(32u, std::strlen(serial));
    unsigned char log[120] = {};
    ASSERT_EQ(0, HORIX_LS_getErrorLog(h.b, log));
    EXPECT_EQ('E', log[0]);
    uint32_t alarm = 3, state = 1, got = 0;
    ASSERT_EQ(0, HORIX_LS_setAlarm(h.b, &alarm, &state));
    ASSERT_EQ(0, HORIX_LS_getAlarm(h.b, &alarm, &got));
    EXPECT_EQ(1u, got);
    // Reading alarm 16 must be refused as an index out of range, unlike alarm 3 above.
    alarm = 16;
    EXPECT_EQ(10005, HORIX_LS_getAlarm(h.b, &alarm, &got));
}

}  // namespace
