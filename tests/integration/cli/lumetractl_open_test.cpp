// SPDX-License-Identifier: MIT
// lumetractl on a board that cannot be opened: the endpoint and the system's reason, in text and
// in JSON, for a missing endpoint, one whose service has gone and one this user may not use.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_process.h"

namespace lumetra {
namespace {

class OpenFailure : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lumetractl-open.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (listening_ >= 0) ::close(listening_);
        std::filesystem::remove_all(dir_);
    }

    // A socket at board `n`'s endpoint; listening: a service that runs, else one that has gone.
    void Endpoint(int n, bool listening) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = Path(n);
        std::copy(path.begin(), path.end(), a.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        if (!listening) {
            ::close(fd);
            return;
        }
        ASSERT_EQ(::listen(fd, 4), 0);
        listening_ = fd;
    }
    std::string Path(int n) const { return dir_ + "/horixpci" + std::to_string(n); }

    void Expect(int board, const std::string& why) {
        const std::string said = "cannot open board " + std::to_string(board) + " (" + Path(board) + ": " + why + ")";
        for (bool json : {false, true}) {
            std::vector<std::string> args{LUMETRACTL_PATH, "--board", std::to_string(board), "show", "unit"};
            if (json) args.push_back("--json");
            std::string out, err;
            const int status = test::RunProgram(args, &out, &err, {}, {"HORIX_DEVICE_DIR=" + dir_});
            EXPECT_EQ(status, 1) << err;
            EXPECT_EQ(err, "lumetractl: " + said + "\n");
            if (json) {
                const auto doc = nlohmann::json::parse(out);
                EXPECT_EQ(doc["opened"], false) << out;
                EXPECT_EQ(doc["errors"][0]["message"], said) << out;
            }
        }
    }

    std::string dir_;
    int listening_ = -1;
};

TEST_F(OpenFailure, NamesTheEndpointAndTheSystemsReason) {
    Expect(0, "No such file or directory");
    Endpoint(1, false);
    Expect(1, "Connection refused");
}

TEST_F(OpenFailure, PermissionDenied) {
    // Root may use any socket (the reason itself is tested as an ordinary user beside the
    // connection's unit tests).
    if (::geteuid() == 0) GTEST_SKIP() << "root is never refused a socket";
    Endpoint(2, true);
    ASSERT_EQ(::chmod(Path(2).c_str(), 0), 0);
    Expect(2, "Permission denied");
}

}  // namespace
}  // namespace lumetra
