// SPDX-License-Identifier: MIT
// Readers for the values of reply lines: flags, numbers, hex, addresses, identities and texts.
#pragma once

#include <cstddef>
#include <cstdint>

// Every reader takes a NUL-terminated value (possibly empty, never null). A value that cannot
// be read leaves its target unchanged unless said otherwise.
namespace lumetra::reply {

// True when the first character is "Y".
bool ReadFlag(const char* v);
// Blanks, optional sign, digits; stops at anything else; no digits gives 0. Out-of-range
// values saturate at the int limits.
int ReadDecimal(const char* v);
// Up to `width` (2 or 4) hexadecimal digits; false when there are none.
bool ReadHex(const char* v, int width, unsigned* out);
// "%2hx:..." six bytes; stores the bytes read before the first mismatch.
void ReadMac(const char* v, unsigned char out[6]);
// "%2hx.%2hx..." eight bytes (dots); stores the bytes read before the first mismatch.
void ReadIdentity(const char* v, unsigned char out[8]);
// "%3hu.%3hu.%3hu.%3hu"; leading zeros mean nothing; stores the octets read.
void ReadIpv4(const char* v, unsigned char out[4]);
// "%lli": decimal, 0x hexadecimal or 0 octal, signed; saturates; false when nothing is read.
bool ReadInt64(const char* v, std::int64_t* out);
// "%llu": unsigned decimal; false when nothing is read or the value does not fit.
bool ReadUint64(const char* v, std::uint64_t* out);
// Copies at most cap - 1 characters and a terminator; cap must be at least 1.
void CopyText(const char* v, char* dst, std::size_t cap);
// Thousands, hundreds, tens and units in 4 bits each (2010 -> 0x2010); v / 1000 takes the top.
std::uint32_t PackBcd(std::uint32_t v);

}  // namespace lumetra::reply
