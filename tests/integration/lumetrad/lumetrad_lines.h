// SPDX-License-Identifier: MIT
// Lines over a local socket, as lumetrad's tests and benchmark speak them: connect, send, read a
// line within a bound, ask and take the answer.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace lumetra::lumetrad::test_support {

using nlohmann::json;
using Steady = std::chrono::steady_clock;

inline int Connect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

inline bool SendAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One line from `fd` within `bound`; empty at its end or when the bound ran out.
inline std::string ReadLine(int fd, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::string line;
    const auto end = Steady::now() + bound;
    char c;
    while (Steady::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count();
        if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) break;
        if (recv(fd, &c, 1, 0) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return {};
}

inline json Ask(int fd, json request) {
    request["lumetrad"] = 1;
    if (!request.contains("id")) request["id"] = 1;
    if (!SendAll(fd, request.dump() + "\n")) return nullptr;
    const std::string line = ReadLine(fd);
    return line.empty() ? json(nullptr) : json::parse(line, nullptr, false);
}

}  // namespace lumetra::lumetrad::test_support
