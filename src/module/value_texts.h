// Display texts of module values: the code-set tables and the text <-> value rules.
#pragma once

#include <cstddef>
#include <cstdint>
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
// Only the exact text "No" is false.
bool FlagFromText(std::string_view text);

std::string IdentityText(const unsigned char id[8]);  // "%02x:" x 8
std::string MacText(const unsigned char mac[6]);      // "%02x:" x 6
std::string AddressText(const unsigned char ip[4]);   // "%03i.%03i.%03i.%03i"
std::string IntText(long long value);                 // "%lli"
std::string HexText(unsigned value, int digits, bool upper);  // "0x%0*X"

// The leading decimal integer of a text (blanks, optional sign, digits; none gives 0).
long long LeadingDecimal(std::string_view text);
// The low 8 bits, unsigned and as two's complement.
int CutUnsigned8(long long value);
int CutSigned8(long long value);

// Four decimal numbers 0..255 separated by dots; leading zeros mean nothing.
// Anything else is refused and `out` is left alone.
bool ParseAddress(std::string_view text, unsigned char out[4]);
// `count` bytes of one or two hexadecimal digits separated by `sep`; all must be there.
bool ParseHexBytes(std::string_view text, char sep, std::size_t count, unsigned char* out);
// "E2E" 1, "P2P" 2, "Disabled" 254, else one or two hexadecimal digits; false when none.
bool ParseDelayMechanism(std::string_view text, int& out);
// "TAI" 1, "GPS" 2, "LOCAL" 3, any other text 0 (UTC).
int TodTimescaleFromText(std::string_view text);

// Copies at most min(maxChars, capacity - 1) characters and terminates; the rest is zero.
void CopyTextCut(char* dst, std::size_t capacity, std::string_view src, std::size_t maxChars);

}  // namespace lumetra
