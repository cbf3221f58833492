// SPDX-License-Identifier: MIT
// Loopback sockets for tests of network servers: idle clients and the IPv6 question.
#pragma once

namespace lumetra::test {

// A TCP connection to 127.0.0.1:`port` that stays open saying nothing, or half a request line
// ("GET /metr"); its descriptor, or -1 when the connect failed. The caller closes it.
int IdleConnection(int port, bool halfRequest);

// Whether this host can bind the IPv6 loopback address (some containers have no IPv6).
bool Ipv6Loopback();

}  // namespace lumetra::test
