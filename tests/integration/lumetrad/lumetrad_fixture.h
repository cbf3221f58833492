// SPDX-License-Identifier: MIT
// lumetrad started for a test on a socket of its own against horix-sim (a board and its serial
// module), and the few calls a test needs to speak to it over its socket.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "daemon_protocol.h"
#include "sim_process.h"

namespace lumetra::lumetrad {
namespace {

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

class LumetradTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start({"--serial", "--no-pacing"}));
        char dir[] = "/tmp/lumetrad-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);  // reachable for the unprivileged client below
        socket_ = dir_ + "/lumetrad.sock";
        const std::string config = sim_.Dir() + "/lumetrad.toml";
        std::ofstream(config) << "poll_interval = 1.0\nboards = [0]\nserial_ports = [\"" << sim_.SerialPath() << "\"]\n";
        pid_ = fork();
        if (pid_ == 0) {
            execl(LUMETRAD_PATH, "lumetrad", "--config", config.c_str(), "--socket", socket_.c_str(), nullptr);
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
        // Up when it answers; bounded.
        const auto end = Steady::now() + std::chrono::seconds(20);
        while (Steady::now() < end) {
            const int fd = Connect(socket_);
            if (fd >= 0) {
                close(fd);
                break;
            }
            pollfd none{-1, 0, 0};
            poll(&none, 0, 20);
        }
        struct stat st {};
        ASSERT_EQ(stat(socket_.c_str(), &st), 0) << "lumetrad did not come up";
        EXPECT_EQ(st.st_mode & 0777, 0660u);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (!dir_.empty()) {
            unlink(socket_.c_str());
            rmdir(dir_.c_str());
        }
    }

    // SIGTERM and wait for its end.
    void StopLumetrad() {
        ASSERT_EQ(kill(pid_, SIGTERM), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
    }

    // The module as its first poll left it: a read from the poll is ok once one happened.
    json PolledRead(int fd, const json& module, const char* read) {
        const auto end = Steady::now() + std::chrono::seconds(20);
        json reply;
        while (Steady::now() < end) {
            reply = Ask(fd, {{"request", "read"}, {"module", module}, {"read", read}});
            if (reply.is_object() && reply.value("/outcome/ok"_json_pointer, false)) break;
            pollfd none{-1, 0, 0};
            poll(&none, 0, 50);
        }
        return reply;
    }

    test::SimProcess sim_;
    std::string dir_, socket_;
    pid_t pid_ = -1;
    const json board_ = {{"board", 0}, {"instance", 0}};
};

}  // namespace
}  // namespace lumetra::lumetrad
