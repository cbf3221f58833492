// Command line checks.
#include "exporter_options.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace lumetra::exporter {

std::string CheckListenAddress(const std::string& listen) {
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos) return "expected ADDRESS:PORT, got \"" + listen + "\"";
    std::string host = listen.substr(0, colon);
    const std::string port = listen.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535)
        return "port must be a number from 0 to 65535, got \"" + port + "\"";
    unsigned char buf[16];
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        if (inet_pton(AF_INET6, host.c_str(), buf) != 1) return "not an IPv6 address: \"" + host + "\"";
        return {};
    }
    if (inet_pton(AF_INET, host.c_str(), buf) != 1)
        return "not an IPv4 address (or [IPv6] address): \"" + host + "\"";
    return {};
}

bool ParseInterval(const std::string& text, std::chrono::milliseconds* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(seconds)) return false;
    if (seconds < 0.01 || seconds > 3600) return false;
    *out = std::chrono::milliseconds(static_cast<long>(std::llround(seconds * 1000)));
    return true;
}

}  // namespace lumetra::exporter
