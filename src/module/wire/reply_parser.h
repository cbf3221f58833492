// SPDX-License-Identifier: MIT
// The reply parser: one received line in, the values of a known reply stored into the channel's areas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "channel_areas.h"

namespace lumetra {

// Fields a line is split into at most; later fields are dropped (no reply needs them).
inline constexpr int kMaxReplyFields = 257;

// Why a reply line was not stored: the reply it was (its bit) and the value it refused.
struct Rejection {
    std::uint32_t bit = 0;        // the reply's bit
    const char* field = nullptr;  // the field of the refused value ("priority1")
    std::string value;            // that value as it arrived, cut at 32 characters
};

// Splits `body` (a received line without its checksum and CR LF, NUL-terminated) in place at
// every "," and ";" and, when it is "<word>,REP,..." with a known word whose every value is of
// its field's form and range, stores the values into `areas`. Returns the reply's bit, or 0
// when nothing was stored: an unknown or unasked line, or a known reply with a missing, malformed
// or out-of-range value (then `*rejected`, when given, says which; a line is stored whole or
// not at all).
std::uint32_t ParseReplyLine(char* body, ChannelAreas& areas, Rejection* rejected = nullptr);

// The bit of a reply word ("ptp_unit_settings"), 0 for a word that is no reply.
std::uint32_t ReplyBitOf(std::string_view word);

// The module's answer to a SET or command: "<word>,OK" or "<word>,NAK", then nothing but the
// ";" and the checksum (when still there). None for any other line, and for an answer about another word.
enum class SetAnswer { None, Taken, Refused };
SetAnswer ReadSetAnswer(std::string_view line, std::string_view word);

}  // namespace lumetra
