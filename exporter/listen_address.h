// SPDX-License-Identifier: MIT
// Listen addresses of the HTTP server: "ADDR:PORT" with an IPv4 address or a bracketed IPv6 one.
#pragma once

#include <string>

#include <sys/socket.h>

namespace lumetra::exporter {

struct ListenAddress {
    sockaddr_storage addr{};
    socklen_t length = 0;
    bool ipv6 = false;
};

// Parses ADDR:PORT (port 0 to 65535; 0 takes a free one). Returns an empty text and fills
// `out` when it is good, else what is wrong.
std::string ParseListenAddress(const std::string& text, ListenAddress* out);

// "127.0.0.1:9586" or "[::1]:9586", as a bound socket reports itself.
std::string AddressText(const sockaddr_storage& addr);

// A listening TCP socket on `address` (SO_REUSEADDR). An IPv6 socket takes IPv4 as well where the
// system allows, unless `ipv6Only` (set when IPv4 addresses are listened on beside it, so that
// "0.0.0.0:9586" and "[::]:9586" go together). -1 with `error` set to the system's words
// ("Address already in use") on failure.
int OpenListener(const ListenAddress& address, bool ipv6Only, std::string* error);

}  // namespace lumetra::exporter
