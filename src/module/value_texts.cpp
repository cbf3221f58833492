// Code-set tables and the conversions between module values and their texts.
#include "value_texts.h"

#include "reply_values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace lumetra {
namespace {

// Turns module values into display texts and texts back into values. Each code set pairs a row
// table with a printf format, and CodeToText searches the rows before it falls back on that
// format. The parsers that can refuse a text collect their result locally and write the output
// only once the text is accepted, so a refusal leaves the caller's value as it was. Nothing is
// remembered between calls.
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

// Gives -1 for a character that is no hexadecimal digit; the parsers use that as their loop end.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The two accuracy sets share their rows and differ only in the case of unlisted codes: 31 gives
// "0x1f" here and "0x1F" in the next set.
const CodeSet kClockAccuracyGm{"clock accuracy", kAccuracyRows, "0x%02x"};
const CodeSet kClockAccuracyQuality{"clock accuracy", kAccuracyRows, "0x%02X"};
const CodeSet kTimeSourceSet{"time source", kTimeSourceRows, "0x%02x"};
const CodeSet kPortStateSet{"port state", kPortStateRows, "%i"};
const CodeSet kDelayMechanismSet{"delay mechanism", kDelayMechanismRows, "0x%02x"};
const CodeSet kTodTimescaleSet{"TOD timescale", kTodTimescaleRows, "Unknown"};
const CodeSet kResetCauseSet{"reset cause", kResetCauseRows, "Unknown"};

std::string CodeToText(const CodeSet& set, int code) {
    auto it = std::find_if(set.rows.begin(), set.rows.end(),
                           [code](const CodeText& r) { return r.code == code; });
    if (it != set.rows.end()) return it->text;
    // A format without '%' is the text itself, so an unlisted timescale 7 comes out as "Unknown"
    // and the number is lost.
    if (std::strchr(set.otherFormat, '%') == nullptr) return set.otherFormat;
    char buf[32];
    std::snprintf(buf, sizeof buf, set.otherFormat, code);
    return buf;
}

const char* FlagText(int value) { return value != 0 ? "Yes" : "No"; }

bool FlagFromText(std::string_view text) { return text != "No"; }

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

std::string IntText(long long value) { return std::to_string(value); }

std::string HexText(unsigned value, int digits, bool upper) {
    char buf[24];
    // The digit count is a minimum width: 10 with four digits gives "0x000A" in upper case, while
    // a longer value is not shortened to fit.
    std::snprintf(buf, sizeof buf, upper ? "0x%0*X" : "0x%0*x", digits, value);
    return buf;
}

long long LeadingDecimal(std::string_view text) {
    // The same reading as a decimal value of a reply line.
    return reply::ReadDecimal(std::string(text).c_str());
}

// Wraps instead of clamping: 300 gives 44 and -1 gives 255.
int CutUnsigned8(long long value) { return static_cast<int>(static_cast<unsigned long long>(value) & 0xFFu); }

// Bit 7 becomes the sign, so 200 (0xC8) gives -56.
int CutSigned8(long long value) { return static_cast<int>(static_cast<std::int8_t>(value & 0xFF)); }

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
            // Checked after every digit, so the value cannot overflow. The length test refuses a
            // fourth digit even where the value is small, as in "0001".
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

bool ParseHexBytes(std::string_view text, char sep, std::size_t count, unsigned char* out) {
    std::size_t pos = 0;
    unsigned char parsed[16];
    // Must come before the loop, which writes up to `count` bytes into the 16-byte local array.
    if (count > sizeof parsed) return false;
    for (std::size_t n = 0; n < count; ++n) {
        if (n > 0) {
            if (pos >= text.size() || text[pos] != sep) return false;
            ++pos;
        }
        int value = 0, digits = 0;
        // Takes two digits at most; a third is then refused by the separator check or, after the
        // last byte, by the end check.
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

// The words are tried first because "E2E" also begins with hexadecimal digits and would otherwise
// read as 0xE2, 226. Characters after the digits are ignored.
bool ParseDelayMechanism(std::string_view text, int& out) {
    for (const auto& row : kDelayMechanismRows) {
        if (text == row.text) {
            out = row.code;
            return true;
        }
    }
    // Like "%02x": blanks, then one or two hexadecimal digits.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    int value = 0, digits = 0;
    while (digits < 2 && i < text.size() && HexDigit(text[i]) >= 0) {
        value = value * 16 + HexDigit(text[i++]);
        ++digits;
    }
    if (digits == 0) return false;
    out = value;
    return true;
}

int TodTimescaleFromText(std::string_view text) {
    for (const auto& row : kTodTimescaleRows) {
        // The zero row is skipped because "UTC" and unknown texts both end in the 0 below; a
        // caller cannot tell them apart.
        if (row.code != 0 && text == row.text) return row.code;
    }
    return 0;
}

void CopyTextCut(char* dst, std::size_t capacity, std::string_view src, std::size_t maxChars) {
    // With a capacity of 0, `capacity - 1` would wrap to a huge count.
    if (capacity == 0) return;
    std::size_t n = std::min({src.size(), maxChars, capacity - 1});
    // Clearing the whole area first supplies the terminator and removes old bytes behind a shorter
    // text. It also means `src` must not point into `dst`.
    std::memset(dst, 0, capacity);
    std::memcpy(dst, src.data(), n);
}

}  // namespace lumetra
