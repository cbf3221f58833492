// SPDX-License-Identifier: MIT
// Value readers of the reply parser, each bounded by the NUL-terminated field it reads.
#include "reply_values.h"

#include <cstring>
#include <limits>

namespace lumetra::reply {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 for a non-digit lets callers test the sign before they shift the result into a byte or
// number.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits only, at least one, as an unsigned magnitude; false when it does not fit.
bool ReadMagnitude(const char* v, std::uint64_t* out) {
    // Without this test an empty value would skip the loop and be accepted as 0.
    if (*v == '\0') return false;
    std::uint64_t value = 0;
    for (; *v != '\0'; ++v) {
        if (!IsDigit(*v)) return false;
        const auto digit = static_cast<std::uint64_t>(*v - '0');
        // Tested before the multiplication, since unsigned arithmetic would wrap silently. With
        // 1844674407370955161 read so far, a final 5 gives exactly the 64-bit maximum and passes;
        // a 6 lowers the limit to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

// `count` bytes of exactly two hexadecimal digits each, joined by `sep`, and nothing more.
bool ReadHexBytes(const char* v, char sep, int count, unsigned char* out) {
    // Bytes gather here so that a value refused midway leaves `out` untouched; `count` must not
    // exceed 8.
    unsigned char bytes[8];
    for (int i = 0; i < count; ++i) {
        const int hi = HexDigit(v[0]);
        // The second character is read only after a valid first one, so a value ending early is
        // never read past its terminator.
        const int lo = hi < 0 ? -1 : HexDigit(v[1]);
        if (lo < 0) return false;
        bytes[i] = static_cast<unsigned char>((hi << 4) | lo);
        v += 2;
        if (i + 1 < count) {
            if (*v != sep) return false;
            ++v;
        }
    }
    if (*v != '\0') return false;
    std::memcpy(out, bytes, static_cast<std::size_t>(count));
    return true;
}

}  // namespace

bool ReadFlag(const char* v, bool* out) {
    // The comma keeps the flag apart from the result: "N" stores false yet still returns true.
    if (std::strcmp(v, "Y") == 0) return *out = true, true;
    if (std::strcmp(v, "N") == 0) return *out = false, true;
    return false;
}

bool ReadDecimal(const char* v, std::int64_t min, std::int64_t max, std::int64_t* out) {
    std::int64_t value = 0;
    if (!ReadInt64(v, &value) || value < min || value > max) return false;
    *out = value;
    return true;
}

bool ReadHex(const char* v, int width, unsigned* out) {
    const std::size_t n = std::strlen(v);
    // The length limit also bounds the shifts below: with a 32-bit unsigned, a `width` above 8
    // would let leading digits be shifted out.
    if (n == 0 || n > static_cast<std::size_t>(width)) return false;
    unsigned value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = HexDigit(v[i]);
        if (d < 0) return false;
        value = (value << 4) | static_cast<unsigned>(d);
    }
    *out = value;
    return true;
}

bool ReadMac(const char* v, unsigned char out[6]) { return ReadHexBytes(v, ':', 6, out); }

bool ReadIdentity(const char* v, unsigned char out[8]) { return ReadHexBytes(v, '.', 8, out); }

bool ReadIpv4(const char* v, unsigned char out[4]) {
    unsigned char octets[4];
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        int digits = 0;
        for (; IsDigit(*v); ++v) {
            // Counts digits, not size, so "0010" is refused although "010" reads as ten; it also
            // keeps `value` at 999 or less.
            if (++digits > 3) return false;
            value = value * 10 + static_cast<unsigned>(*v - '0');
        }
        if (digits == 0 || value > 255) return false;
        octets[i] = static_cast<unsigned char>(value);
        if (i < 3) {
            if (*v != '.') return false;
            ++v;
        }
    }
    if (*v != '\0') return false;
    std::memcpy(out, octets, sizeof octets);
    return true;
}

bool ReadInt64(const char* v, std::int64_t* out) {
    bool negative = false;
    // Takes one sign at most; a second sign or a lone "-" then fails in ReadMagnitude.
    if (*v == '+' || *v == '-') negative = *v++ == '-';
    std::uint64_t magnitude = 0;
    if (!ReadMagnitude(v, &magnitude)) return false;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative side reaches one further, to 9223372036854775808, a magnitude that has no
        // positive int64 form and so is mapped to the minimum directly instead of being negated.
        if (magnitude > kMax + 1) return false;
        *out = magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > kMax) return false;
        *out = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

bool ReadUint64(const char* v, std::uint64_t* out) { return ReadMagnitude(v, out); }

bool ReadText(const char* v, char* dst, std::size_t cap) {
    const std::size_t n = strnlen(v, cap);
    // No terminator within `cap` bytes means no room for one in `dst`; a `cap` of 0 is refused
    // here too.
    if (n >= cap) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // As unsigned, bytes from 0x80 up are not mistaken for control characters where char is
        // signed.
        const auto c = static_cast<unsigned char>(v[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    std::memcpy(dst, v, n);
    dst[n] = '\0';
    return true;
}

void CopyText(const char* v, char* dst, std::size_t cap) {
    // Longer text is cut without notice, unlike in ReadText; a `cap` of 0 would wrap to a huge
    // bound.
    const std::size_t n = strnlen(v, cap - 1);
    std::memcpy(dst, v, n);
    dst[n] = '\0';
}

std::uint32_t PackBcd(std::uint32_t v) {
    // 365 becomes 0x0365. The thousands are not reduced modulo 10, so from 10000 up the top group
    // is no longer a decimal digit.
    return ((v / 1000) << 12) | ((v / 100 % 10) << 8) | ((v / 10 % 10) << 4) | (v % 10);
}

}  // namespace lumetra::reply
