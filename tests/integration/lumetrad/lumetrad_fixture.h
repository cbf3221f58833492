// SPDX-License-Identifier: MIT
// lumetrad as a process for a test: started on a temporary socket with a configuration that
// serves board 0 and the emulator's serial module, and spoken to line by line.
#pragma once

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumetrad_harness.h"
#include "lumetrad_process.h"
#include "sim_process.h"

namespace lumetra::lumetrad {

using nlohmann::json;
using namespace harness;

class LumetradTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start(simArgs_));
        StartDaemon();
    }

    // Starts lumetrad with `pollSeconds_` and `daemonEnv_` on a socket in a directory reachable
    // for the unprivileged client below; up when it answers (bounded).
    void StartDaemon() {
        const std::string config = "poll_interval = " + std::to_string(pollSeconds_) + "\nboards = [0]\nserial_ports = [\"" +
                                   sim_.SerialPath() + "\"]\n";
        // The first start makes the directory; a start after StopDaemon takes the same socket.
        const bool up = daemon_.Dir().empty() ? daemon_.Start(LUMETRAD_PATH, config, daemonEnv_) : daemon_.Restart(config);
        ASSERT_TRUE(up) << "lumetrad did not come up";
        // Set once: a restart keeps the socket, and other threads of a test may be reading it.
        if (socket_.empty()) {
            dir_ = daemon_.Dir();
            socket_ = daemon_.Socket();
        }
        struct stat st {};
        ASSERT_EQ(stat(socket_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u);
    }
    void StopDaemon() { daemon_.Stop(); }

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

    // As `user`, connects to the socket and gives what `talk` makes of the connection; the
    // socket is opened to everyone first, so that lumetrad's own check is what refuses.
    std::string AsUser(const passwd& user, const std::function<std::string(int fd)>& talk) {
        if (chmod(socket_.c_str(), 0666) != 0) return "chmod failed";
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return "pipe failed";
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            if (setgroups(0, nullptr) != 0 || setgid(user.pw_gid) != 0 || setuid(user.pw_uid) != 0) _exit(3);
            const int fd = Connect(socket_);
            if (fd < 0) _exit(4);
            const std::string out = talk(fd);
            _exit(write(pipeFds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 5);
        }
        close(pipeFds[1]);
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the client as " + std::string(user.pw_name) + " ended with " + std::to_string(status);
        return out;
    }

    // Set before SetUp.
    std::vector<std::string> simArgs_{"--serial", "--no-pacing"};
    double pollSeconds_ = 1.0;
    std::vector<std::string> daemonEnv_;  // "NAME=value" for lumetrad's environment
    test::SimProcess sim_;
    test::LumetradProcess daemon_;
    std::string dir_, socket_;
    const json board_ = {{"board", 0}, {"instance", 0}};
};

// lumetractl with LUMETRA_SOCKET naming lumetrad's socket, and `env` ("NAME=value") besides.
inline int Lumetractl(const std::string& socket, std::vector<std::string> args, std::string& out, std::string& err,
                      std::vector<std::string> env = {}) {
    args.insert(args.begin(), LUMETRACTL_PATH);
    out.clear();  // RunProgram adds to what is there
    err.clear();
    env.push_back("LUMETRA_SOCKET=" + socket);
    return test::RunProgram(args, &out, &err, {}, env, 60);
}

}  // namespace lumetra::lumetrad
