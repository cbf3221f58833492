// SPDX-License-Identifier: MIT
// Listen address parsing and listening sockets.
#include "listen_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace lumetra::exporter {

namespace {

// The port of "...:PORT", or what is wrong with it.
std::string ParsePort(const std::string& port, uint16_t* out) {
    // The length test runs before std::stoi, so at most five digits are converted and it cannot
    // throw: "99999" is converted and fails the range test, "123456" never gets that far. The
    // digit test refuses "-1" and " 80", which std::stoi would take.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535)
        return "port must be a number from 0 to 65535, got \"" + port + "\"";
    *out = static_cast<uint16_t>(std::stoi(port));
    return {};
}

// A host name as DNS and /etc/hosts have them: letters, digits, '-' and '.', not all digits
// and dots (that is an IPv4 address, checked as one).
bool LooksLikeHostName(const std::string& host) {
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return false;
    if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") != std::string::npos)
        return false;
    return host.find_first_not_of("0123456789.") != std::string::npos;
}

// Any family but AF_INET6 is treated as IPv4, so callers must pass only those two, as ResolveHost
// does.
ListenAddress FromSockaddr(const sockaddr_storage& addr, uint16_t port) {
    ListenAddress a;
    a.addr = addr;
    if (addr.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&a.addr)->sin6_port = htons(port);
        a.length = sizeof(sockaddr_in6);
        a.ipv6 = true;
    } else {
        reinterpret_cast<sockaddr_in*>(&a.addr)->sin_port = htons(port);
        a.length = sizeof(sockaddr_in);
    }
    return a;
}

// Raw bytes are compared, port and padding included, so the storage must have been zeroed before
// it was filled, as ResolveHost does.
bool SameAddress(const ListenAddress& a, const ListenAddress& b) {
    return a.length == b.length && std::memcmp(&a.addr, &b.addr, a.length) == 0;
}

}  // namespace

std::string ResolveHost(const std::string& host, std::vector<sockaddr_storage>* out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    // With EAI_SYSTEM the reason is in errno, not in the return code.
    if (rc != 0) return rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
    for (const addrinfo* i = found; i != nullptr; i = i->ai_next) {
        if (i->ai_family != AF_INET && i->ai_family != AF_INET6) continue;
        sockaddr_storage a{};
        std::memcpy(&a, i->ai_addr, std::min<std::size_t>(i->ai_addrlen, sizeof a));
        out->push_back(a);
    }
    ::freeaddrinfo(found);
    // This looks at the whole vector, so `out` has to come in empty for the answer to be about
    // this host; ParseListen passes a fresh one.
    return out->empty() ? "no IPv4 or IPv6 address" : "";
}

std::string ParseListen(const std::string& text, std::vector<ListenAddress>* out, const HostResolver& resolve) {
    // The last colon splits host from port, so "[::1]:9586" gives "[::1]" and "9586".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return "expected [HOST]:PORT, got \"" + text + "\"";
    const std::string host = text.substr(0, colon);
    uint16_t port = 0;
    if (std::string bad = ParsePort(text.substr(colon + 1), &port); !bad.empty()) return bad;
    std::vector<ListenAddress> found;
    if (host.empty()) {
        // Every address: both wildcards, the IPv6 one only where the host has IPv6.
        sockaddr_storage any6{}, any4{};
        reinterpret_cast<sockaddr_in6*>(&any6)->sin6_family = AF_INET6;
        reinterpret_cast<sockaddr_in6*>(&any6)->sin6_addr = in6addr_any;
        reinterpret_cast<sockaddr_in*>(&any4)->sin_family = AF_INET;
        reinterpret_cast<sockaddr_in*>(&any4)->sin_addr.s_addr = htonl(INADDR_ANY);
        found = {FromSockaddr(any6, port), FromSockaddr(any4, port)};
        // Only the IPv6 wildcard may be passed over; a failure of the IPv4 one ends
        // HttpServer::Start.
        found[0].optional = true;
    } else if (host.front() == '[' || host.find(':') != std::string::npos || !LooksLikeHostName(host)) {
        // Literals and malformed hosts both land here, so that ParseListenAddress words the error.
        // The single address stays non-optional: failing to bind it is fatal.
        ListenAddress a;
        if (std::string bad = ParseListenAddress(text, &a); !bad.empty()) return bad;
        found.push_back(a);
    } else {
        std::vector<sockaddr_storage> addresses;
        if (const std::string why = resolve(host, &addresses); !why.empty())
            return "cannot resolve \"" + host + "\": " + why;
        for (const auto& addr : addresses) {
            ListenAddress a = FromSockaddr(addr, port);
            // A resolver may list an address twice, and a second listener on the same address and
            // port would fail as already in use.
            if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return SameAddress(f, a); }))
                found.push_back(a);
        }
        if (found.empty()) return "cannot resolve \"" + host + "\": no IPv4 or IPv6 address";
        // Counted after duplicates are gone: a name that gave one address twice has a single
        // entry, which must then be bound.
        for (auto& a : found) a.optional = found.size() > 1;
    }
    // HttpServer::Start compares this text to find the other addresses of the same --listen before
    // it skips one.
    for (auto& a : found) a.given = text;
    // Appended, so one vector can gather several --listen texts; the error returns above leave it
    // untouched.
    if (out != nullptr) out->insert(out->end(), found.begin(), found.end());
    return {};
}

std::string ParseListenAddress(const std::string& text, ListenAddress* out) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return "expected ADDRESS:PORT, got \"" + text + "\"";
    std::string host = text.substr(0, colon);
    uint16_t port = 0;
    if (std::string bad = ParsePort(text.substr(colon + 1), &port); !bad.empty()) return bad;
    const auto portBe = htons(port);
    ListenAddress a;
    // The size test also keeps front() and back() off an empty host, which falls through to the
    // IPv4 branch and is refused there.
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
        // "::1:9586" arrives here with host "::1"; the colon in it selects the hint about
        // brackets.
        if (inet_pton(AF_INET, host.c_str(), &sa->sin_addr) != 1)
            return host.find(':') != std::string::npos
                       ? "an IPv6 address goes in brackets ([" + host + "]:PORT), got \"" + text + "\""
                       : "not an IPv4 address, [IPv6] address or host name: \"" + host + "\"";
        sa->sin_family = AF_INET;
        sa->sin_port = portBe;
        a.length = sizeof(sockaddr_in);
    }
    // Written only once everything has parsed, so a bad text leaves `out` as it was; null just
    // checks the text.
    if (out != nullptr) *out = a;
    return {};
}

std::string AddressText(const sockaddr_storage& addr) {
    // The "?" stays if inet_ntop fails. INET6_ADDRSTRLEN is long enough for both families.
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

int OpenListener(const ListenAddress& address, bool ipv6Only, std::string* error, bool* unavailable) {
    const auto fail = [&](int fd) {
        // errno is saved first because the calls that follow may change it.
        const int e = errno;
        *error = std::strerror(e);
        // Other errors, such as EADDRINUSE, give false here, so even an optional address then
        // fails the start instead of being skipped.
        if (unavailable != nullptr) *unavailable = e == EAFNOSUPPORT || e == EADDRNOTAVAIL;
        if (fd >= 0) ::close(fd);
        return -1;
    };
    const int fd = ::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(fd);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (address.ipv6 && ipv6Only) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0)
        return fail(fd);
    return fd;
}

}  // namespace lumetra::exporter
