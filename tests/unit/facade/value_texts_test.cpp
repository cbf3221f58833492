// Display tables and text rules of the facade.
#include <gtest/gtest.h>

#include <cstring>

#include "value_texts.h"

namespace lumetra {
namespace {

struct CodeCase {
    const CodeSet* set;
    int code;
    const char* text;
};

TEST(ValueTexts, CodeSetsShowTheirTextsAndOtherCodes) {
    const CodeCase cases[] = {
        {&kClockAccuracyGm, 0x20, "< 25ns"},
        {&kClockAccuracyGm, 0x2A, "< 2.5ms"},
        {&kClockAccuracyGm, 0x31, "> 10s"},
        {&kClockAccuracyGm, 0xFE, "Unknown"},
        {&kClockAccuracyGm, 0x32, "0x32"},
        {&kClockAccuracyGm, 0x3A, "0x3a"},        // lower case for the grandmaster
        {&kClockAccuracyQuality, 0x3A, "0x3A"},   // upper case for the clock quality group
        {&kTimeSourceSet, 0x30, "Terrestrian Radio"},
        {&kTimeSourceSet, 0xA0, "Internal Oscillator"},
        {&kTimeSourceSet, 0x91, "0x91"},
        {&kPortStateSet, 4, "Pre Master"},
        {&kPortStateSet, 9, "Count"},
        {&kPortStateSet, 10, "10"},
        {&kPortStateSet, -2, "-2"},
        {&kDelayMechanismSet, 1, "E2E"},
        {&kDelayMechanismSet, 254, "Disabled"},
        {&kDelayMechanismSet, 0x1f, "0x1f"},
        {&kTodTimescaleSet, 3, "LOCAL"},
        {&kTodTimescaleSet, 4, "Unknown"},
        {&kTodTimescaleSet, -1, "Unknown"},
        {&kResetCauseSet, 2, "RESET pin assertion"},
        {&kResetCauseSet, 5, "Software request"},
        {&kResetCauseSet, -1, "Unknown"},
        {&kResetCauseSet, 6, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeToText(*c.set, c.code), c.text) << c.set->name << " " << c.code;
}

TEST(ValueTexts, IdentitiesAddressesAndNumbers) {
    const unsigned char id[8] = {0x00, 0x1b, 0x2c, 0xff, 0xfe, 0x3d, 0x4e, 0x5f};
    EXPECT_EQ(IdentityText(id), "00:1b:2c:ff:fe:3d:4e:5f");
    const unsigned char mac[6] = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    EXPECT_EQ(MacText(mac), "00:1b:2c:3d:4e:5f");
    const unsigned char ip[4] = {192, 168, 1, 10};
    EXPECT_EQ(AddressText(ip), "192.168.001.010");
    EXPECT_EQ(HexText(0x4E5D, 4, true), "0x4E5D");
    EXPECT_EQ(HexText(0xFFFFFFFFu, 8, true), "0xFFFFFFFF");
    EXPECT_EQ(IntText(-9000000000LL), "-9000000000");
}

TEST(ValueTexts, FlagsAreFalseOnlyForNo) {
    EXPECT_FALSE(FlagFromText("No"));
    EXPECT_TRUE(FlagFromText("no"));
    EXPECT_TRUE(FlagFromText(""));
    EXPECT_TRUE(FlagFromText("Yes"));
    EXPECT_STREQ(FlagText(7), "Yes");
    EXPECT_STREQ(FlagText(0), "No");
}

TEST(ValueTexts, NumbersAreCutToEightBits) {
    struct Case {
        const char* text;
        int unsignedValue;
        int signedValue;
    } cases[] = {
        {"-3", 253, -3},   {"200", 200, -56}, {"12abc", 12, 12}, {"abc", 0, 0},
        {"  +7", 7, 7},    {"256", 0, 0},     {"", 0, 0},        {"99999999999999999999", 255, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutUnsigned8(LeadingDecimal(c.text)), c.unsignedValue) << c.text;
        EXPECT_EQ(CutSigned8(LeadingDecimal(c.text)), c.signedValue) << c.text;
    }
}

TEST(ValueTexts, AddressesAreFourDecimalNumbersWithLeadingZerosIgnored) {
    struct Case {
        const char* text;
        bool ok;
        unsigned char bytes[4];
    } cases[] = {
        {"192.168.1.10", true, {192, 168, 1, 10}},
        {"192.168.001.010", true, {192, 168, 1, 10}},  // the window's own text writes back as shown
        {"000.000.000.000", true, {0, 0, 0, 0}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"256.1.1.1", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2.3.x", false, {}},
        {"0x10.1.1.1", false, {}},
        {"---.---.---.---", false, {}},
        {" 1.2.3.4", false, {}},
        {"1..3.4", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        unsigned char out[4] = {9, 9, 9, 9};
        EXPECT_EQ(ParseAddress(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0) << c.text;
        } else {
            EXPECT_EQ(out[0], 9) << "refused text must leave the address alone: " << c.text;
        }
    }
}

TEST(ValueTexts, HexBytesNeedEveryByte) {
    unsigned char mac[6] = {};
    EXPECT_TRUE(ParseHexBytes("11:22:33:aa:bb:cc", ':', 6, mac));
    EXPECT_EQ(mac[3], 0xAA);
    EXPECT_TRUE(ParseHexBytes("1:2:3:a:b:c", ':', 6, mac));
    EXPECT_EQ(mac[5], 0x0C);
    EXPECT_FALSE(ParseHexBytes("11:22:33:aa:bb", ':', 6, mac));
    EXPECT_FALSE(ParseHexBytes("11:22:33:aa:bb:ccc", ':', 6, mac));
    EXPECT_FALSE(ParseHexBytes("11-22-33-aa-bb-cc", ':', 6, mac));
    unsigned char id[8] = {};
    EXPECT_TRUE(ParseHexBytes("00:00:00:33:33:33:00:01", ':', 8, id));
    EXPECT_EQ(id[7], 1);
}

TEST(ValueTexts, DelayMechanismWordsOrHexadecimal) {
    struct Case {
        const char* text;
        bool ok;
        int code;
    } cases[] = {
        {"E2E", true, 1}, {"P2P", true, 2}, {"Disabled", true, 254}, {"fe", true, 0xFE},
        {"1F5", true, 0x1F}, {"e2e", true, 0xE2}, {"xyz", false, 0}, {"", false, 0},
    };
    for (const auto& c : cases) {
        int code = -7;
        EXPECT_EQ(ParseDelayMechanism(c.text, code), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.text;
        }
    }
}

TEST(ValueTexts, TodTimescaleTexts) {
    EXPECT_EQ(TodTimescaleFromText("UTC"), 0);
    EXPECT_EQ(TodTimescaleFromText("TAI"), 1);
    EXPECT_EQ(TodTimescaleFromText("GPS"), 2);
    EXPECT_EQ(TodTimescaleFromText("LOCAL"), 3);
    EXPECT_EQ(TodTimescaleFromText("gps"), 0);
    EXPECT_EQ(TodTimescaleFromText("No"), 0);
}

TEST(ValueTexts, TextsAreCutAtTheirField) {
    char field[16];
    std::memset(field, 'x', sizeof field);
    CopyTextCut(field, sizeof field, "a-name-much-longer-than-fifteen", 15);
    EXPECT_STREQ(field, "a-name-much-lon");
    char password[16];
    CopyTextCut(password, sizeof password, "0123456789abcdef", 11);
    EXPECT_STREQ(password, "0123456789a");
    EXPECT_EQ(password[15], '\0');
}

}  // namespace
}  // namespace lumetra
