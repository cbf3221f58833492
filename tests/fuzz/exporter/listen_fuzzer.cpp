// SPDX-License-Identifier: MIT
// Fuzzes --listen: every text either names addresses that are whole, carry its port and read
// back as themselves, or is refused with a reason. Host names resolve through a stand-in that
// answers from the name itself (no DNS), with failures, duplicates and both families.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listen_address.h"

using lumetra::exporter::ListenAddress;

namespace {

std::string StandInResolver(const std::string& host, std::vector<sockaddr_storage>* out) {
    if (host.size() % 5 == 4) return "Name or service not known";
    // Up to three addresses from the name's bytes; a name of one repeated letter gives the same
    // address twice.
    for (std::size_t i = 0; i < host.size() % 4; ++i) {
        sockaddr_storage a{};
        const auto b = static_cast<unsigned char>(host[i]);
        if (b & 1) {
            auto* sa = reinterpret_cast<sockaddr_in6*>(&a);
            sa->sin6_family = AF_INET6;
            sa->sin6_addr.s6_addr[15] = b;
        } else {
            auto* sa = reinterpret_cast<sockaddr_in*>(&a);
            sa->sin_family = AF_INET;
            sa->sin_addr.s_addr = htonl(0x0a000000U | b);
        }
        out->push_back(a);
    }
    return {};
}

std::uint16_t PortOf(const ListenAddress& a) {
    return ntohs(a.ipv6 ? reinterpret_cast<const sockaddr_in6*>(&a.addr)->sin6_port
                        : reinterpret_cast<const sockaddr_in*>(&a.addr)->sin_port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ListenAddress> found;
    const std::string error = lumetra::exporter::ParseListen(text, &found, StandInResolver);
    if (!error.empty()) {
        if (!found.empty()) std::abort();
        return 0;
    }
    if (found.empty()) std::abort();
    const std::string portText = text.substr(text.rfind(':') + 1);
    for (const ListenAddress& a : found) {
        const bool v6 = a.addr.ss_family == AF_INET6;
        if (!v6 && a.addr.ss_family != AF_INET) std::abort();
        if (a.ipv6 != v6 || a.length != (v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in))) std::abort();
        if (a.given != text || std::to_string(PortOf(a)) != std::to_string(std::stoul(portText))) std::abort();
        // The text the exporter logs for it names this very address.
        ListenAddress again;
        if (!lumetra::exporter::ParseListenAddress(lumetra::exporter::AddressText(a.addr), &again).empty() ||
            again.length != a.length || std::memcmp(&again.addr, &a.addr, a.length) != 0)
            std::abort();
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        for (std::size_t j = i + 1; j < found.size(); ++j)
            if (found[i].length == found[j].length && std::memcmp(&found[i].addr, &found[j].addr, found[i].length) == 0)
                std::abort();
    return 0;
}
