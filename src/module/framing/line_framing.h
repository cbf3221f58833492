// SPDX-License-Identifier: MIT
// Framing of serial command lines: ";", a two-digit XOR checksum and CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra {

// The exclusive-or of every byte of `text`.
std::uint8_t LineChecksum(std::string_view text);

// `line` + ";" + the checksum of everything up to and including the ";" as two upper-case
// hexadecimal digits + CR LF. "version,GET" gives "version,GET;3B\r\n".
std::string FrameLine(std::string_view line);

// Checks a framed line, with or without its CR LF: its last ";" must be followed by exactly
// two hexadecimal digits (either case) equal to the checksum of the text up to that ";".
// On success stores the text before the ";" in *body (when body is not null) and returns true.
bool CheckFramedLine(std::string_view framed, std::string_view* body = nullptr);

}  // namespace lumetra
