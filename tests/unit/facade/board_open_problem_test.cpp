// SPDX-License-Identifier: MIT
// Why a board could not be opened, as the system says it: a missing endpoint, one nobody
// listens on, one this user may not use, and one whose service takes the connection.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "board_module_connection.h"

namespace lumetra {
namespace {

class BoardOpenProblem : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/board-open-problem.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Others may look into the dir: the permission case runs as another user when root.
        ::chmod(dir_.c_str(), 0755);
    }
    void TearDown() override {
        for (int fd : fds_) ::close(fd);
        std::filesystem::remove_all(dir_);
    }

    // A socket bound at `path`; listening or not (the server of a stale one has gone).
    void Endpoint(const std::string& path, bool listening) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::copy(path.begin(), path.end(), a.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        if (listening) {
            ASSERT_EQ(::listen(fd, 4), 0);
            fds_.push_back(fd);
        } else {
            ::close(fd);
        }
    }

    std::string dir_;
    std::vector<int> fds_;
};

TEST_F(BoardOpenProblem, NamesTheSystemsReason) {
    const std::string stale = dir_ + "/horixpci1", live = dir_ + "/horixpci2", plain = dir_ + "/horixpci3";
    Endpoint(stale, false);
    Endpoint(live, true);
    std::ofstream(plain) << "not a socket";
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {dir_ + "/horixpci0", "No such file or directory"},
        {dir_ + "/gone/horixpci0", "No such file or directory"},
        {stale, "Connection refused"},
        {live, "no answer"},
        {plain, "not a socket"},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardModuleConnection::EndpointProblem(c.path), c.why) << c.path;
}

TEST_F(BoardOpenProblem, PermissionDenied) {
    const std::string path = dir_ + "/horixpci0";
    Endpoint(path, true);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        EXPECT_EQ(BoardModuleConnection::EndpointProblem(path), "Permission denied");
        return;
    }
    // Root may connect to any socket: the question is asked as an ordinary user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(BoardModuleConnection::EndpointProblem(path) == "Permission denied" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become an ordinary user; 1: another reason";
}

TEST_F(BoardOpenProblem, AFailedOpenNamesTheEndpointAndTheReason) {
    const char* before = std::getenv("HORIX_DEVICE_DIR");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("HORIX_DEVICE_DIR", dir_.c_str(), 1);
    Endpoint(dir_ + "/horixpci1", false);
    Endpoint(dir_ + "/horixpci2", true);
    // The library's own open: it fails for every one of them, each for its own reason.
    VirtualClock clock;
    const struct {
        int board;
        std::string problem;
    } cases[] = {
        {0, "cannot open board 0 (" + dir_ + "/horixpci0: No such file or directory)"},
        {1, "cannot open board 1 (" + dir_ + "/horixpci1: Connection refused)"},
    };
    for (const auto& c : cases) {
        const Opened o = BoardModuleConnection::Open(c.board, 0, clock);
        EXPECT_EQ(o.connection, nullptr);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.problem, c.problem);
    }
    // A service that takes the connection and never answers: the library's status is kept.
    const auto silent = [](HORIX_BoardObj** b, const char*) {
        *b = nullptr;
        return 14;
    };
    const Opened o = BoardModuleConnection::Open(2, 0, clock, silent);
    EXPECT_EQ(o.problem, "cannot open board 2 (" + dir_ + "/horixpci2: no answer, " + StatusMeaning(14) + ")");
    if (before != nullptr) ::setenv("HORIX_DEVICE_DIR", saved.c_str(), 1);
    else ::unsetenv("HORIX_DEVICE_DIR");
}

}  // namespace
}  // namespace lumetra
