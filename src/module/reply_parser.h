// SPDX-License-Identifier: MIT
// The reply parser: one received line in, the values of a known reply stored into the channel's areas.
#pragma once

#include <cstdint>
#include <string_view>

#include "channel_areas.h"

namespace lumetra {

// Fields a line is split into at most; later fields are dropped (no reply needs them).
inline constexpr int kMaxReplyFields = 257;

// Splits `line` (NUL-terminated, without CR LF) in place at every "," and ";" and, when it is
// "<word>,REP,..." with a known word, stores the values into `areas`. Returns the reply's bit,
// or 0 when the line was ignored (nothing stored). Missing values read as empty.
std::uint32_t ParseReplyLine(char* line, ChannelAreas& areas);

// The module's answer to a SET: "<word>,OK" or "<word>,NAK", then nothing but the ";" and the
// checksum. None for any other line, and for an answer about another word.
enum class SetAnswer { None, Taken, Refused };
SetAnswer ReadSetAnswer(std::string_view line, std::string_view word);

}  // namespace lumetra
