// SPDX-License-Identifier: MIT
// Display texts of module values: the code-set tables and the text <-> value rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumetra {

// One row of a code set's display table.
struct CodeText {
    int code;
    const char* text;
};

// A code set: its rows and the printf format for codes it does not list.
struct CodeSet {
    const char* name;
    std::span<const CodeText> rows;
    const char* otherFormat;  // "%i", "0x%02x", ... or a fixed text such as "Unknown"
};

extern const CodeSet kClockAccuracyGm;       // other codes "0x%02x"
extern const CodeSet kClockAccuracyQuality;  // other codes "0x%02X"
extern const CodeSet kTimeSourceSet;
extern const CodeSet kPortStateSet;
extern const CodeSet kDelayMechanismSet;
extern const CodeSet kTodTimescaleSet;
extern const CodeSet kResetCauseSet;

// The text of `code` in `set`, or the set's text for other codes.
std::string CodeToText(const CodeSet& set, int code);

// "Yes" for non-zero, "No" for zero.
const char* FlagText(int value);

std::string IdentityText(const unsigned char id[8]);  // "%02x:" x 8
std::string MacText(const unsigned char mac[6]);      // "%02x:" x 6
std::string AddressText(const unsigned char ip[4]);   // "%03i.%03i.%03i.%03i"
std::string PlainAddressText(const unsigned char ip[4]);  // "192.168.1.10"
std::string IntText(long long value);                 // "%lli"
std::string HexDigits(unsigned value, int digits);         // "%0*X"
std::string HexText(unsigned value, int digits);           // "0x" and HexDigits

// What people type, read strictly: a text that is not plainly the value is refused
// (nullopt), never read as something else.

// yes/no, true/false, on/off, 1/0, in any case.
std::optional<bool> ParseFlag(std::string_view text);
// An optional sign and decimal digits, blanks around allowed; no range check here.
std::optional<long long> ParseInteger(std::string_view text);
// One of the set's words in any case, or "0x" and the hexadecimal code of one of its rows.
std::optional<int> ParseCode(const CodeSet& set, std::string_view text);
// The set's words joined for a message: "E2E, P2P, Disabled".
std::string CodeWords(const CodeSet& set);

// Four decimal numbers 0..255 separated by dots; leading zeros mean nothing.
// Anything else is refused and `out` is left alone.
bool ParseAddress(std::string_view text, unsigned char out[4]);
// `count` bytes of one or two hexadecimal digits separated by `sep`; all must be there.
bool ParseHexBytes(std::string_view text, char sep, std::size_t count, unsigned char* out);

}  // namespace lumetra
