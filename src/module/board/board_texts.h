// SPDX-License-Identifier: MIT
// Small text helpers shared by the board's status, image and update texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "value_texts.h"

namespace lumetra::board_texts {

// What a read that failed shows in place of its value.
inline constexpr const char* kErr = "ERR";

// The text of `code` in `rows`, or the code as eight hexadecimal digits.
inline std::string TextOrHex(std::span<const CodeText> rows, uint32_t code) {
    for (const auto& r : rows)
        if (static_cast<uint32_t>(r.code) == code) return r.text;
    return HexDigits(code, 8);
}

}  // namespace lumetra::board_texts
