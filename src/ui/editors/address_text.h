// SPDX-License-Identifier: MIT
// Address slot texts of the Ethernet editor: the opening rewrite and the inet_addr reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::ui {

// When `text` is exactly four dot-separated decimal numbers of one to three digits each
// (the module's zero-padded form, "192.168.001.010"), the same numbers without leading
// zeros ("192.168.1.10"); otherwise nothing, and the text is to be kept as it is.
std::optional<std::string> PlainAddressText(std::string_view text);

// The address as the sockets library's inet_addr reads `text`, in host byte order; a text
// that it rejects gives 0xFFFFFFFF (255.255.255.255), as inet_addr does.
std::uint32_t InetAddrOf(std::string_view text);

// "a.b.c.d" of a host-order address, plain decimal.
std::string DottedDecimal(std::uint32_t address);

}  // namespace lumetra::ui
