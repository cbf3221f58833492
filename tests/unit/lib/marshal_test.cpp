// SPDX-License-Identifier: MIT
// Descriptor sizes and conversions against fixed byte vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_endpoint.h"
#include "horix.h"
#include "horix_marshal.h"
#include "horix_message.h"

namespace {

using horix_test::Hex;
using horix_test::ToHex;

struct SizeCase {
    const char* desc;
    uint32_t size;
};

TEST(DescSize, CountsScalarsBlocksAndGroups) {
    const SizeCase cases[] = {
        {"04 B0 00 04 B0 00 04 B0 00 04 B0 00 04 FF", 20},  // Ethernet interface reply
        {"B1 10 B0 00 04 04 04 FF FF", 192},              // reference state table
        {"B1 0F 04 04 B0 00 04 B0 00 04 FF FF", 240},     // reference table
        {"04 04 01 B0 00 03 B0 00 0C B0 00 09 B0 00 03 FF", 36},
        {"01 02 04 08 FF", 15},
        {"04 B0 04 00 FF", 1028},
        {"FF", 0},
        {"00 04 33 04 FF", 8},           // unlisted bytes count for nothing
        {"04 FF 04 04 FF", 4},           // stops at the first end
        {"B1 02 B1 03 04 FF FF 01 FF", 25},  // nested groups
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> d = Hex(c.desc);
        EXPECT_EQ(HORIX_descSize(d.data()), c.size) << c.desc;
    }
}

TEST(DescSize, MaxSizeOverAList) {
    const std::vector<uint8_t> a = Hex("04 FF"), b = Hex("04 04 04 FF"), c = Hex("04 04 FF");
    const uint8_t* descs[] = {a.data(), b.data(), c.data()};
    HORIX_DescList list{3, descs};
    EXPECT_EQ(HORIX_descMaxSize(&list), 12u);
    HORIX_DescList empty{0, descs};
    EXPECT_EQ(HORIX_descMaxSize(&empty), 0u);
}

TEST(DescSize, DescriptorWithoutEndStopsAt256Bytes) {
    std::vector<uint8_t> d(300, 0x04);  // no FF anywhere: only the first 256 positions count
    EXPECT_EQ(HORIX_descSize(d.data()), 256u * 4);
}

// Only the span min(length, capacity) is cleared, so EE marks bytes the conversion never owned.
struct MarshalCase {
    const char* name;
    const char* desc;
    const char* src;
    uint32_t dstCap;
    int rc;
    const char* dst;  // the whole destination afterwards
};

TEST(Marshal, ConvertsAlongTheDescriptor) {
    const MarshalCase cases[] = {
        {"u32 reversed", "04 FF", "01 00 00 00", 4, 0, "00000001"},
        {"all scalar widths", "01 02 04 08 FF", "AA 01 02 01 02 03 04 01 02 03 04 05 06 07 08", 15, 0,
         "AA0201040302010807060504030201"},
        {"block copied as is", "B0 00 03 04 FF", "01 02 03 04 05 06 07", 7, 0, "01020307060504"},
        {"group of one is three plain fields", "B1 01 04 04 04 FF FF", "01000000 02000000 03000000", 12, 0,
         "000000010000000200000003"},
        {"unlisted byte changes nothing", "04 00 7E 04 FF", "01000000 02000000", 8, 0, "0000000100000002"},
        {"ends at an element boundary", "04 04 04 FF", "01000000", 12, 0, "00000001EEEEEEEEEEEEEEEE"},
        {"ends inside an element", "04 04 FF", "01000000 0200", 8, 20, "000000010000EEEE"},
        {"empty source, scalar first", "04 FF", "", 4, 20, "EEEEEEEE"},
        {"longer source: extra ignored", "04 FF", "01000000 FFFF", 6, 0, "000000010000"},
        {"destination too small", "04 04 FF", "01000000 02000000", 6, 20, "000000010000"},
        {"group cut before its last repetition", "B1 03 04 04 FF FF", "01000000 02000000 03000000 04000000", 24, 20,
         "00000001000000020000000300000004EEEEEEEEEEEEEEEE"},
        {"group cut inside the last repetition at a boundary", "B1 02 04 04 FF FF", "01000000 02000000 03000000", 16,
         0, "000000010000000200000003EEEEEEEE"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> d = Hex(c.desc), s = Hex(c.src), want = Hex(c.dst);
        std::vector<uint8_t> dst(c.dstCap, 0xEE);
        EXPECT_EQ(HORIX_marshal(s.data(), dst.data(), d.data(), static_cast<uint32_t>(s.size()), c.dstCap), c.rc)
            << c.name;
        EXPECT_EQ(ToHex(dst.data(), dst.size()), ToHex(want.data(), want.size())) << c.name;
    }
}

// The reference table: a group of fifteen 16-byte entries.
TEST(Marshal, FifteenEntryTableCutShort) {
    const std::vector<uint8_t> d = Hex("B1 0F 04 04 B0 00 04 B0 00 04 FF FF");
    std::vector<uint8_t> src(240);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> dst(240);
    EXPECT_EQ(HORIX_marshal(src.data(), dst.data(), d.data(), 48, 240), 20) << "three entries only";
    // Fifteen entries, the last one after its second field: the rest of that entry stays zero.
    EXPECT_EQ(HORIX_marshal(src.data(), dst.data(), d.data(), 14 * 16 + 8, 240), 0);
    EXPECT_EQ(ToHex(dst.data() + 224, 16), "E3E2E1E0E7E6E5E40000000000000000");
    EXPECT_EQ(HORIX_marshal(src.data(), dst.data(), d.data(), 240, 240), 0);
    EXPECT_EQ(ToHex(dst.data(), 16), "030201000706050408090A0B0C0D0E0F");
}

TEST(Marshal, NestedEmptyGroupsFinishAtOnce) {
    // 255^40 empty repetitions would never end if they were walked one by one.
    std::vector<uint8_t> d;
    for (int i = 0; i < 40; ++i) d.insert(d.end(), {0xB1, 0xFF});
    d.insert(d.end(), 41, 0xFF);
    d.resize(256, 0xFF);
    const uint8_t src[4] = {1, 2, 3, 4};
    uint8_t dst[4];
    EXPECT_EQ(HORIX_marshal(src, dst, d.data(), 4, 4), 0);
    EXPECT_EQ(HORIX_descSize(d.data()), 0u);
}

TEST(Marshal, RepetitionsAtTheSourceEndStopAtOnce) {
    // The innermost list starts with an unlisted byte, so a repetition that begins at the end of
    // the source ends without error; 255 such repetitions nested ten deep must still finish.
    std::vector<uint8_t> d;
    for (int i = 0; i < 10; ++i) d.insert(d.end(), {0xB1, 0xFF});
    d.insert(d.end(), {0x00, 0x04});
    d.insert(d.end(), 11, 0xFF);
    d.resize(256, 0xFF);
    const uint8_t src[4] = {1, 2, 3, 4};
    uint8_t dst[4];
    EXPECT_EQ(HORIX_marshal(src, dst, d.data(), 4, 4), 0);
    EXPECT_EQ(ToHex(dst, 4), "04030201");
}

TEST(HexDump, SixteenBytesALineInTwoGroups) {
    std::vector<uint8_t> data(18);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    testing::internal::CaptureStderr();
    HORIX_hexDump(data.data(), 18);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out,
              "\n******* 18 bytes\n"
              "0x00: 00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F \n"
              "0x10: 10 11 \n*******\n\n");
}

TEST(DescDump, StopsAtTheOuterEnd) {
    const std::vector<uint8_t> d = Hex("B1 01 04 FF FF 04 04");
    testing::internal::CaptureStderr();
    HORIX_descDump(d.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n*******\n0x00: B1 01 04 FF FF \n*******\n\n");
}

}  // namespace
