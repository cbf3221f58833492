// SPDX-License-Identifier: MIT
// Display tables and text rules of the facade.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <cstring>

#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

// One expected text for one code of a set. The set is held by pointer, so a row refers to the
// facade's own table, and its name can be printed when a row fails.
struct CodeCase {
    const CodeSet* set;
    int code;
    const char* text;
};

// Besides the known texts, the rows fix what each set shows for a code it does not list. Clock
// accuracy, time source and delay mechanism fall back to hexadecimal, port state to decimal (10
// gives "10", -2 gives "-2"), and timescale and reset cause to "Unknown".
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
    // Each part of an address is padded to three digits; ParseAddress must accept this form again,
    // which the address test below checks.
    EXPECT_EQ(AddressText(ip), "192.168.001.010");
    EXPECT_EQ(HexText(0x4E5D, 4), "0x4E5D");
    EXPECT_EQ(HexText(0xFFFFFFFFu, 8), "0xFFFFFFFF");
    EXPECT_EQ(HexDigits(0x2010, 4), "2010");  // a BCD year shows as its decimal digits
    EXPECT_EQ(HexDigits(0x5, 3), "005");
    // The value lies outside the 32-bit range, so a conversion that narrows it would show here.
    EXPECT_EQ(IntText(-9000000000LL), "-9000000000");
}

// An empty optional means "not a flag", which is different from false. Blanks around the word are
// dropped, but the rest must match completely: " no " is false, while "y", "nope" and "yes!" are
// refused.
TEST(ValueTexts, FlagsTakeTheUsualWordsInAnyCaseAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<bool> value;
    } cases[] = {
        {"Yes", true},   {"yes", true},   {"YES", true},  {"true", true},  {"On", true},
        {"1", true},     {"No", false},   {"no", false},  {"off", false},  {"FALSE", false},
        {"0", false},    {" no ", false}, {"", {}},       {"nope", {}},    {"2", {}},
        {"y", {}},       {"-1", {}},      {"yes!", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFlag(c.text), c.value) << "'" << c.text << "'";
    // Any non-zero number counts as set, not just 1.
    EXPECT_STREQ(FlagText(7), "Yes");
    EXPECT_STREQ(FlagText(0), "No");
}

// Leading zeros do not mean octal, so "007" is 7. The two ends of the 64-bit range are accepted,
// and one more than the maximum is refused instead of being clamped or wrapped.
TEST(ValueTexts, IntegersAreWholeDecimalNumbersOrRefused) {
    struct Case {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"-3", -3},   {"200", 200},  {"  +7 ", 7},  {"0", 0},   {"007", 7},
        {"12abc", {}}, {"abc", {}},  {"", {}},      {"-", {}},  {"1 2", {}},
        {"0x10", {}}, {"1e3", {}},   {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << "'" << c.text << "'";
}

// A text is matched against the set's words without regard to case, or read as a code when it
// starts with 0x. The code must also be defined in the set: "0xfe" gives 254 for the delay
// mechanism, but "0x03" is refused, and so is "fe" without the prefix.
TEST(ValueTexts, CodeSetsTakeTheirWordsOrADefinedCodeInHexadecimal) {
    struct Case {
        const CodeSet* set;
        const char* text;
        std::optional<int> code;
    } cases[] = {
        {&kDelayMechanismSet, "E2E", 1},       {&kDelayMechanismSet, "e2e", 1},
        {&kDelayMechanismSet, "p2p", 2},       {&kDelayMechanismSet, "DISABLED", 254},
        {&kDelayMechanismSet, "0xfe", 254},    {&kDelayMechanismSet, "0x01", 1},
        {&kDelayMechanismSet, "fe", {}},       {&kDelayMechanismSet, "0x03", {}},
        {&kDelayMechanismSet, "0x", {}},       {&kDelayMechanismSet, "", {}},
        {&kTodTimescaleSet, "utc", 0},         {&kTodTimescaleSet, "Local", 3},
        {&kTodTimescaleSet, "0x2", 2},         {&kTodTimescaleSet, "XYZ", {}},
        {&kTodTimescaleSet, "No", {}},         {&kTimeSourceSet, "hand set", 0x60},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseCode(*c.set, c.text), c.code) << c.set->name << " '" << c.text << "'";
    EXPECT_EQ(CodeWords(kDelayMechanismSet), "E2E, P2P, Disabled");
}

// A limit that falls inside a character drops that whole character. In the 19-byte text "ö" takes
// bytes 15 and 16, so a limit of 15 keeps 14 bytes and a limit of 16 keeps all 16. The literals
// are split after some escapes because a hex escape would otherwise swallow a following letter
// such as "d" or "e".
TEST(ValueTexts, TextsAreCutAtACharacterBoundary) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string cut;
    } cases[] = {
        {"a-name-much-longer-than-fifteen", 15, "a-name-much-lon"},
        // "Zürich Südgröße" is 19 bytes; byte 15 is the first half of "ö".
        {"Z\xC3\xBCrich S\xC3\xBC" "dgr\xC3\xB6\xC3\x9F" "e", 15, "Z\xC3\xBCrich S\xC3\xBC" "dgr"},
        {"Z\xC3\xBCrich S\xC3\xBC" "dgr\xC3\xB6\xC3\x9F" "e", 16, "Z\xC3\xBCrich S\xC3\xBC" "dgr\xC3\xB6"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC"},  // two euro signs, room for one
        {"short", 15, "short"},
        {"\xFF\xFEok", 3, "\xFF\xFEo"},  // stray bytes stand for themselves
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(CutUtf8(c.text, c.max)), c.cut) << c.text;

    char field[16];
    // The field starts full of 'x', so the zeros checked below must have been written by CopyText.
    // One of the 16 bytes is needed for the final zero, which leaves 15 for text.
    std::memset(field, 'x', sizeof field);
    CopyText(field, sizeof field, "Z\xC3\xBCrich S\xC3\xBC" "dgr\xC3\xB6\xC3\x9F" "e");
    EXPECT_STREQ(field, "Z\xC3\xBCrich S\xC3\xBC" "dgr");
    // The text ends at byte 14, so this also checks that the last byte of the field was cleared
    // and holds no old content.
    EXPECT_EQ(field[15], '\0');
}

// ValidUtf8 repairs the encoding and leaves control characters alone; TerminalSafe also turns
// those into visible escapes. Bytes that form no valid character become U+FFFD (EF BF BD): a
// cut-off C3 gives one, the overlong C0 AF gives two, and the encoded surrogate ED A0 80 gives
// three.
TEST(ValueTexts, TextsFromTheModuleAreMadeSafeToShow) {
    struct Case {
        std::string raw;
        std::string valid;
        std::string terminal;
    } cases[] = {
        {"Rack 1", "Rack 1", "Rack 1"},
        {"Z\xC3\xBCrich S\xC3\xBC" "dgr\xC3\xB6\xC3", "Z\xC3\xBCrich S\xC3\xBC" "dgr\xC3\xB6\xEF\xBF\xBD",
         "Z\xC3\xBCrich S\xC3\xBC" "dgr\xC3\xB6\xEF\xBF\xBD"},
        {"\x1B[2Jgone\r", "\x1B[2Jgone\r", "\\x1b[2Jgone\\x0d"},
        {"\xC2\x9B" "31m", "\xC2\x9B" "31m", "\\u009b31m"},            // the C1 CSI
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a\x7F" "b", "a\x7F" "b", "a\\x7fb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidUtf8(c.raw), c.valid) << c.raw;
        EXPECT_EQ(TerminalSafe(c.raw), c.terminal) << c.raw;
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
        // The nines are a marker: a refused text must leave them as they are, so a parser may not
        // store parts while it is still checking later ones.
        unsigned char out[4] = {9, 9, 9, 9};
        EXPECT_EQ(ParseAddress(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0) << c.text;
        } else {
            EXPECT_EQ(out[0], 9) << "refused text must leave the address alone: " << c.text;
        }
    }
}

// One or two digits per byte are accepted, so "c" is 0x0C, but three are refused. The number of
// bytes and the separator must match the arguments exactly. The array is shared between the calls,
// and its content is checked only after a successful one.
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

}  // namespace
}  // namespace lumetra
