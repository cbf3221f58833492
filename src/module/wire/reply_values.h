// SPDX-License-Identifier: MIT
// Readers for the values of reply lines: flags, numbers, hex, addresses, identities and texts.
#pragma once

#include <cstddef>
#include <cstdint>

// Every reader takes a NUL-terminated value (possibly empty, never null) and reads it whole:
// a value of the wrong form or out of its range is refused (false) and leaves the target
// unchanged. Numbers are decimal whatever their leading zeros ("010" is ten); nothing wraps.
namespace lumetra::reply {

// "Y" or "N" exactly.
bool ReadFlag(const char* v, bool* out);
// Optional sign and one or more decimal digits, nothing else, within [min, max].
bool ReadDecimal(const char* v, std::int64_t min, std::int64_t max, std::int64_t* out);
// One to `width` hexadecimal digits (either case), nothing else.
bool ReadHex(const char* v, int width, unsigned* out);
// Six bytes of two hexadecimal digits each joined by ":" ("00:1b:2c:3d:4e:5f").
bool ReadMac(const char* v, unsigned char out[6]);
// Eight bytes of two hexadecimal digits each joined by "." ("00.1b.2c.ff.fe.3d.4e.5f").
bool ReadIdentity(const char* v, unsigned char out[8]);
// Four decimal octets 0..255 of one to three digits joined by "."; "010" is ten.
bool ReadIpv4(const char* v, unsigned char out[4]);
// A signed decimal that fits 64 bits.
bool ReadInt64(const char* v, std::int64_t* out);
// An unsigned decimal that fits 64 bits (no sign).
bool ReadUint64(const char* v, std::uint64_t* out);
// A text shorter than `cap` (room for its terminator) without control characters, copied
// with its terminator.
bool ReadText(const char* v, char* dst, std::size_t cap);
// Copies at most cap - 1 characters and a terminator; cap must be at least 1.
void CopyText(const char* v, char* dst, std::size_t cap);
// Thousands, hundreds, tens and units in 4 bits each (2010 -> 0x2010); v / 1000 takes the top.
std::uint32_t PackBcd(std::uint32_t v);

}  // namespace lumetra::reply
