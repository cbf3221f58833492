// SPDX-License-Identifier: MIT
// What the lumetrad tests share: starting lumetrad as a process, and a client speaking the
// protocol on its socket line by line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumetrad_process.h"

namespace lumetra::lumetrad::harness {

using Steady = std::chrono::steady_clock;

inline int Connect(const std::string& path) { return test::ConnectUnix(path); }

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

inline nlohmann::json Ask(int fd, nlohmann::json request) {
    request["lumetrad"] = 1;
    if (!request.contains("id")) request["id"] = 1;
    if (!SendAll(fd, request.dump() + "\n")) return nullptr;
    const std::string line = ReadLine(fd);
    return line.empty() ? nlohmann::json(nullptr) : nlohmann::json::parse(line, nullptr, false);
}

// Starts lumetrad (LUMETRAD_PATH) with `args`. `env` entries ("NAME=value") are set in its
// environment; "LISTEN_PID=self" becomes its own process id, as systemd sets it. `passedFd`,
// when not -1, becomes its descriptor 3.
inline pid_t StartLumetrad(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                           int passedFd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // dup2 leaves the copy open across exec; a descriptor that is 3 already is made so.
    if (passedFd >= 0 && passedFd != 3 && dup2(passedFd, 3) != 3) _exit(126);
    if (passedFd == 3 && fcntl(3, F_SETFD, 0) != 0) _exit(126);
    for (const std::string& e : env) {
        const std::string name = e.substr(0, e.find('='));
        const std::string value = e.substr(e.find('=') + 1);
        setenv(name.c_str(), value == "self" ? std::to_string(getpid()).c_str() : value.c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>("lumetrad")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(LUMETRAD_PATH, argv.data());
    _exit(127);
}

// Whether something answers on `path` within `bound`.
inline bool AwaitSocket(const std::string& path, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto end = Steady::now() + bound;
    while (Steady::now() < end) {
        const int fd = Connect(path);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20);
    }
    return false;
}

// SIGTERM and its exit status (-1 when it did not exit by itself).
inline int StopLumetrad(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace lumetra::lumetrad::harness
