// SPDX-License-Identifier: MIT
// Address slot texts of the Ethernet editor.
#include "address_text.h"

#include <arpa/inet.h>

namespace lumetra::ui {

std::optional<std::string> PlainAddressText(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
            out += '.';
        }
        int value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++digits > 3) return std::nullopt;
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        out += std::to_string(value);
    }
    // Anything after the fourth number means the text was not an address of this form;
    // cutting it off would change what the user gets back.
    if (pos != text.size()) return std::nullopt;
    return out;
}

std::uint32_t InetAddrOf(std::string_view text) {
    // inet_addr wants a terminated string; a text with an embedded NUL is not an address.
    const std::string copy(text);
    if (copy.find('\0') != std::string::npos) return 0xFFFFFFFFu;
    return ntohl(inet_addr(copy.c_str()));
}

std::string DottedDecimal(std::uint32_t address) {
    return std::to_string((address >> 24) & 0xFF) + '.' + std::to_string((address >> 16) & 0xFF) +
           '.' + std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

}  // namespace lumetra::ui
