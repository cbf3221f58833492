// SPDX-License-Identifier: MIT
// Code-set tables and the conversions between module values and their texts.
#include "value_texts.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace lumetra {
namespace {

// Rows are searched from the top, so their order matters only where two share a code or text, and
// in the list CodeWords builds. The texts also serve as input words for ParseCode, so rewording
// one changes what is accepted.
constexpr CodeText kAccuracyRows[] = {
    {0x20, "< 25ns"},  {0x21, "< 100ns"}, {0x22, "< 250ns"}, {0x23, "< 1us"},
    {0x24, "< 2.5us"}, {0x25, "< 10us"},  {0x26, "< 25us"},  {0x27, "< 100us"},
    {0x28, "< 250us"}, {0x29, "< 1ms"},   {0x2A, "< 2.5ms"}, {0x2B, "< 10ms"},
    {0x2C, "< 25ms"},  {0x2D, "< 100ms"}, {0x2E, "< 250ms"}, {0x2F, "< 1s"},
    {0x30, "< 10s"},   {0x31, "> 10s"},   {0xFE, "Unknown"},
};

constexpr CodeText kTimeSourceRows[] = {
    {0x10, "Atomic Clock"}, {0x20, "GPS"},      {0x30, "Terrestrian Radio"},
    {0x40, "PTP"},          {0x50, "NTP"},      {0x60, "Hand Set"},
    {0x90, "Other"},        {0xA0, "Internal Oscillator"},
};

constexpr CodeText kPortStateRows[] = {
    {0, "Initializing"}, {1, "Faulty"},  {2, "Disabled"}, {3, "Listening"},
    {4, "Pre Master"},   {5, "Master"},  {6, "Passive"},  {7, "Uncalibrated"},
    {8, "Slave"},        {9, "Count"},
};

constexpr CodeText kDelayMechanismRows[] = {{1, "E2E"}, {2, "P2P"}, {254, "Disabled"}};

constexpr CodeText kTodTimescaleRows[] = {{0, "UTC"}, {1, "TAI"}, {2, "GPS"}, {3, "LOCAL"}};

constexpr CodeText kResetCauseRows[] = {
    {0, "PLL loss of lock"},  {1, "PLL loss of clock"}, {2, "RESET pin assertion"},
    {3, "Power-on"},          {4, "Watchdog timeout"},  {5, "Software request"},
};

// Gives -1 for a character that is no hex digit; callers test the sign before using the value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Shares its rows with kClockAccuracyQuality; only codes without a row differ, so 0xAB shows as
// "0xab" here and "0xAB" there.
const CodeSet kClockAccuracyGm{"clock accuracy", kAccuracyRows, "0x%02x"};
const CodeSet kClockAccuracyQuality{"clock accuracy", kAccuracyRows, "0x%02X"};
const CodeSet kTimeSourceSet{"time source", kTimeSourceRows, "0x%02x"};
const CodeSet kPortStateSet{"port state", kPortStateRows, "%i"};
const CodeSet kDelayMechanismSet{"delay mechanism", kDelayMechanismRows, "0x%02x"};
const CodeSet kTodTimescaleSet{"TOD timescale", kTodTimescaleRows, "Unknown"};
const CodeSet kResetCauseSet{"reset cause", kResetCauseRows, "Unknown"};

// The set's otherFormat goes straight to snprintf with one int, so it may hold at most one
// conversion, and that one must take an int.
std::string CodeToText(const CodeSet& set, int code) {
    auto it = std::find_if(set.rows.begin(), set.rows.end(),
                           [code](const CodeText& r) { return r.code == code; });
    if (it != set.rows.end()) return it->text;
    // A format without a percent sign is a fixed text and the code is dropped: reset cause 9 gives
    // just "Unknown".
    if (std::strchr(set.otherFormat, '%') == nullptr) return set.otherFormat;
    char buf[32];
    std::snprintf(buf, sizeof buf, set.otherFormat, code);
    return buf;
}

const char* FlagText(int value) { return value != 0 ? "Yes" : "No"; }

std::string IdentityText(const unsigned char id[8]) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", id[0], id[1], id[2],
                  id[3], id[4], id[5], id[6], id[7]);
    return buf;
}

std::string MacText(const unsigned char mac[6]) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return buf;
}

std::string AddressText(const unsigned char ip[4]) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%03i.%03i.%03i.%03i", ip[0], ip[1], ip[2], ip[3]);
    return buf;
}

std::string PlainAddressText(const unsigned char ip[4]) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%i.%i.%i.%i", ip[0], ip[1], ip[2], ip[3]);
    return buf;
}

std::string IntText(long long value) { return std::to_string(value); }

// The digit count is a minimum width, not a limit: 0x1234 with two digits still gives "1234".
std::string HexDigits(unsigned value, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

std::string HexText(unsigned value, int digits) { return "0x" + HexDigits(value, digits); }

// Takes exactly four decimal parts with no surrounding spaces. The parts are gathered in a local
// array first, so a refused text leaves the caller's bytes as they were.
bool ParseAddress(std::string_view text, unsigned char out[4]) {
    unsigned char parsed[4];
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        std::size_t start = pos;
        unsigned value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            // At this point pos - start counts the digits already taken, so a fourth digit is
            // refused even in "0001", and 256 fails at its last digit.
            if (value > 255 || pos - start >= 3) return false;
            ++pos;
        }
        if (pos == start) return false;
        parsed[part] = static_cast<unsigned char>(value);
    }
    if (pos != text.size()) return false;
    std::copy(std::begin(parsed), std::end(parsed), out);
    return true;
}

// Reads exactly `count` bytes, at most 16, and writes to `out` only once the whole text has
// matched.
bool ParseHexBytes(std::string_view text, char sep, std::size_t count, unsigned char* out) {
    std::size_t pos = 0;
    unsigned char parsed[16];
    if (count > sizeof parsed) return false;
    for (std::size_t n = 0; n < count; ++n) {
        if (n > 0) {
            if (pos >= text.size() || text[pos] != sep) return false;
            ++pos;
        }
        int value = 0, digits = 0;
        // One digit is enough for a byte, so "a:5" gives 0a 05. A third digit is left unread and
        // then fails the separator or end check.
        while (digits < 2 && pos < text.size() && HexDigit(text[pos]) >= 0) {
            value = value * 16 + HexDigit(text[pos++]);
            ++digits;
        }
        if (digits == 0) return false;
        parsed[n] = static_cast<unsigned char>(value);
    }
    if (pos != text.size()) return false;
    std::copy(parsed, parsed + count, out);
    return true;
}

namespace {

// The result is a view into the caller's text, so it lives no longer than that text. The casts
// matter because isspace is undefined for negative char values.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// An empty result means the word was not recognised, which callers must keep apart from a
// recognised "no"; "2", for example, is neither.
std::optional<bool> ParseFlag(std::string_view text) {
    static constexpr const char* kTrue[] = {"yes", "true", "on", "1"};
    static constexpr const char* kFalse[] = {"no", "false", "off", "0"};
    text = Trimmed(text);
    for (const char* w : kTrue)
        if (SameWord(text, w)) return true;
    for (const char* w : kFalse)
        if (SameWord(text, w)) return false;
    return std::nullopt;
}

std::optional<long long> ParseInteger(std::string_view text) {
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The limit keeps the loop below from overflowing: nineteen nines are still under 2^64.
    // Leading zeros count too, so twenty zeros are refused.
    if (text.empty() || text.size() > 19) return std::nullopt;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // 19 digits fit in 64 bits unsigned; the signed range is checked here.
    if (value > static_cast<unsigned long long>(INT64_MAX) + (negative ? 1u : 0u)) return std::nullopt;
    // The magnitude 9223372036854775808 has no positive long long to negate, so the lowest value
    // is returned directly.
    if (negative) return value == static_cast<unsigned long long>(INT64_MAX) + 1u
                             ? INT64_MIN
                             : -static_cast<long long>(value);
    return static_cast<long long>(value);
}

// Tries the row texts first, ignoring case, then a 0x number. A number counts only if the set has
// a row for it: for clock accuracy "0x20" gives 32, while "0x32" and the decimal "32" give
// nothing.
std::optional<int> ParseCode(const CodeSet& set, std::string_view text) {
    text = Trimmed(text);
    for (const CodeText& row : set.rows)
        if (SameWord(text, row.text)) return row.code;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        // Eight digits reach at most 0xFFFFFFFF, which fits a long long, so a large number cannot
        // wrap round onto a row's code.
        if (text.size() > 8) return std::nullopt;
        long long value = 0;
        for (char c : text) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            value = value * 16 + d;
        }
        for (const CodeText& row : set.rows)
            if (row.code == value) return row.code;
    }
    return std::nullopt;
}

// Joins the texts in table order, such as "UTC, TAI, GPS, LOCAL"; an empty set gives an empty
// string.
std::string CodeWords(const CodeSet& set) {
    std::string words;
    for (const CodeText& row : set.rows) words += (words.empty() ? "" : ", ") + std::string(row.text);
    return words;
}

}  // namespace lumetra
