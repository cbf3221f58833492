// SPDX-License-Identifier: MIT
// Value readers of the reply parser, each bounded by the NUL-terminated field it reads.
#include "reply_values.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumetra::reply {
namespace {

// Stores the low 8 bits of the first `n` numbers read.
void StoreBytes(const unsigned short* v, int n, unsigned char* out) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(v[i] & 0xFF);
}

}  // namespace

// The empty text is fine here: its first character is the terminator, which gives false.
bool ReadFlag(const char* v) { return v[0] == 'Y'; }

int ReadDecimal(const char* v) {
    while (std::isspace(static_cast<unsigned char>(*v))) ++v;
    bool negative = false;
    if (*v == '+' || *v == '-') negative = *v++ == '-';
    // Held in a wider type so that saturation can be decided after the digits. Growth stops once
    // the value exceeds 2147483648, so it reaches 21474836489 at most and cannot overflow, while
    // -2147483648 is still read exactly.
    long long value = 0;
    for (; *v >= '0' && *v <= '9'; ++v) {
        // Stop growing once past the int range; the result saturates below.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*v - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool ReadHex(const char* v, int width, unsigned* out) {
    unsigned short h = 0;
    // The h in the format requires an unsigned short, hence the separate variable. Any width other
    // than 4 reads two digits, so "1F4" then gives 0x1F.
    const int n = std::sscanf(v, width == 4 ? "%4hx" : "%2hx", &h);
    if (n != 1) return false;
    *out = h;
    return true;
}

void ReadMac(const char* v, unsigned char out[6]) {
    unsigned short b[6];
    // The result is the number of values read, or negative for an empty text. For "00:1B:zz" it is
    // 2: two bytes are stored, the other four keep their old contents, and the unset rest of b is
    // not touched.
    const int n = std::sscanf(v, "%2hx:%2hx:%2hx:%2hx:%2hx:%2hx", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    if (n > 0) StoreBytes(b, n, out);
}

void ReadIdentity(const char* v, unsigned char out[8]) {
    unsigned short b[8];
    const int n = std::sscanf(v, "%2hx.%2hx.%2hx.%2hx.%2hx.%2hx.%2hx.%2hx", &b[0], &b[1], &b[2], &b[3], &b[4],
                              &b[5], &b[6], &b[7]);
    if (n > 0) StoreBytes(b, n, out);
}

void ReadIpv4(const char* v, unsigned char out[4]) {
    unsigned short b[4];
    const int n = std::sscanf(v, "%3hu.%3hu.%3hu.%3hu", &b[0], &b[1], &b[2], &b[3]);
    if (n > 0) StoreBytes(b, n, out);
}

bool ReadInt64(const char* v, std::int64_t* out) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(v, &end, 0);
    // No progress past the start means there was no number.
    if (end == v) return false;
    *out = value;
    return true;
}

bool ReadUint64(const char* v, std::uint64_t* out) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // make a good value fail below.
    errno = 0;
    const unsigned long long value = std::strtoull(v, &end, 10);
    if (end == v || errno == ERANGE) return false;
    *out = value;
    return true;
}

void CopyText(const char* v, char* dst, std::size_t cap) {
    // One place is reserved for the terminator; a longer text is cut to cap - 1 characters.
    const std::size_t n = strnlen(v, cap - 1);
    std::memcpy(dst, v, n);
    dst[n] = '\0';
}

std::uint32_t PackBcd(std::uint32_t v) {
    // For 365 the digits 0, 3, 6 and 5 land in separate groups of four bits, giving 0x365.
    return ((v / 1000) << 12) | ((v / 100 % 10) << 8) | ((v / 10 % 10) << 4) | (v % 10);
}

}  // namespace lumetra::reply
