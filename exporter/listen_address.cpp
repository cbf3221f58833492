// SPDX-License-Identifier: MIT
// Listen address parsing and listening sockets.
#include "listen_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

namespace lumetra::exporter {

std::string ParseListenAddress(const std::string& text, ListenAddress* out) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return "expected ADDRESS:PORT, got \"" + text + "\"";
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535)
        return "port must be a number from 0 to 65535, got \"" + port + "\"";
    const auto portBe = htons(static_cast<uint16_t>(std::stoi(port)));
    ListenAddress a;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        auto* sa = reinterpret_cast<sockaddr_in6*>(&a.addr);
        if (inet_pton(AF_INET6, host.c_str(), &sa->sin6_addr) != 1) return "not an IPv6 address: \"" + host + "\"";
        sa->sin6_family = AF_INET6;
        sa->sin6_port = portBe;
        a.length = sizeof(sockaddr_in6);
        a.ipv6 = true;
    } else {
        auto* sa = reinterpret_cast<sockaddr_in*>(&a.addr);
        if (inet_pton(AF_INET, host.c_str(), &sa->sin_addr) != 1)
            return "not an IPv4 address (or [IPv6] address): \"" + host + "\"";
        sa->sin_family = AF_INET;
        sa->sin_port = portBe;
        a.length = sizeof(sockaddr_in);
    }
    if (out != nullptr) *out = a;
    return {};
}

std::string AddressText(const sockaddr_storage& addr) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (addr.ss_family == AF_INET6) {
        const auto* sa = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &sa->sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(sa->sin6_port));
    }
    const auto* sa = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &sa->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(sa->sin_port));
}

int OpenListener(const ListenAddress& address, bool ipv6Only, std::string* error) {
    const int fd = ::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (address.ipv6 && ipv6Only) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        *error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace lumetra::exporter
