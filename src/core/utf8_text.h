// SPDX-License-Identifier: MIT
// UTF-8 texts: cut without splitting a character, kept in fixed fields, and made safe to show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumetra {

// Texts that travel in fixed fields.

// The longest start of `text` of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);
// Copies CutUtf8(src, capacity - 1) and zero-fills the rest of the field.
void CopyText(char* dst, std::size_t capacity, std::string_view src);
// The text of a fixed field: up to its first NUL or its capacity.
std::string FieldString(const char* field, std::size_t capacity);

// Texts from the module or the board, made safe to show.

// Valid UTF-8: every byte that does not belong to a well-formed sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view text);
// ValidUtf8, then every control character (C0, DEL, C1) written visibly as "\xHH" or
// "\u00HH", so that a terminal shows it instead of obeying it.
std::string TerminalSafe(std::string_view text);

}  // namespace lumetra
