// SPDX-License-Identifier: MIT
// lumetrad as a process against horix-sim, spoken to over its socket: the fixture the lumetrad
// tests share.
#pragma once

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumetrad_lines.h"
#include "sim_process.h"

namespace lumetra::lumetrad::test_support {

// horix-sim with a serial module, and lumetrad serving its board 0 and the serial module on a
// socket of a temporary directory.
class LumetradTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start({"--serial", "--no-pacing"}));
        char dir[] = "/tmp/lumetrad-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);  // reachable for the unprivileged client below
        socket_ = dir_ + "/lumetrad.sock";
        StartDaemon();
    }
    void TearDown() override {
        StopDaemon();
        if (!dir_.empty()) {
            unlink(socket_.c_str());
            rmdir(dir_.c_str());
        }
    }

    // Starts lumetrad with `pollSeconds_` and `daemonEnv_`; up when it answers (bounded).
    void StartDaemon() {
        const std::string config = sim_.Dir() + "/lumetrad.toml";
        std::ofstream(config) << "poll_interval = " << pollSeconds_ << "\nboards = [0]\nserial_ports = [\""
                              << sim_.SerialPath() << "\"]\n";
        pid_ = fork();
        if (pid_ == 0) {
            for (const std::string& kv : daemonEnv_) ::putenv(const_cast<char*>(kv.c_str()));
            execl(LUMETRAD_PATH, "lumetrad", "--config", config.c_str(), "--socket", socket_.c_str(), nullptr);
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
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
    void StopDaemon() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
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
    double pollSeconds_ = 1.0;
    std::vector<std::string> daemonEnv_;  // "NAME=value" for lumetrad's environment
    const json board_ = {{"board", 0}, {"instance", 0}};
};

}  // namespace lumetra::lumetrad::test_support
