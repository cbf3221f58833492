// SPDX-License-Identifier: MIT
// Listen addresses of the HTTP server: ":PORT" (every address), "HOST:PORT" with a host name,
// "ADDR:PORT" with an IPv4 address, or "[ADDR]:PORT" with an IPv6 one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace lumetra::exporter {

struct ListenAddress {
    sockaddr_storage addr{};
    socklen_t length = 0;
    bool ipv6 = false;
    // One of several addresses a --listen gave (a name's, or every address's): it is passed
    // over when this host cannot have it (no IPv6), as long as another of them is listened on.
    bool optional = false;
    std::string given;  // the --listen text it came from
};

// Parses ADDR:PORT with an IPv4 address or a bracketed IPv6 one (port 0 to 65535; 0 takes a
// free one). Returns an empty text and fills `out` when it is good, else what is wrong.
std::string ParseListenAddress(const std::string& text, ListenAddress* out);

// The addresses of a host name, or what is wrong ("Name or service not known").
using HostResolver = std::function<std::string(const std::string& host, std::vector<sockaddr_storage>* out)>;
std::string ResolveHost(const std::string& host, std::vector<sockaddr_storage>* out);

// Every address a --listen names: ":PORT" gives the IPv6 and the IPv4 wildcard, "HOST:PORT"
// every address the name resolves to (once, now), the literal forms their one address.
// Returns an empty text and fills `out` when it is good, else what is wrong.
std::string ParseListen(const std::string& text, std::vector<ListenAddress>* out,
                        const HostResolver& resolve = ResolveHost);

// "127.0.0.1:9586" or "[::1]:9586", as a bound socket reports itself.
std::string AddressText(const sockaddr_storage& addr);

// A listening TCP socket on `address` (SO_REUSEADDR). An IPv6 socket takes IPv4 as well where the
// system allows, unless `ipv6Only` (set when IPv4 addresses are listened on beside it, so that
// "0.0.0.0:9586" and "[::]:9586" go together). -1 with `error` set to the system's words
// ("Address already in use") on failure.
// `unavailable`, when given, is set when the failure is only that this host cannot have the
// address (no IPv6, or an address that is none of its own).
int OpenListener(const ListenAddress& address, bool ipv6Only, std::string* error, bool* unavailable = nullptr);

}  // namespace lumetra::exporter
