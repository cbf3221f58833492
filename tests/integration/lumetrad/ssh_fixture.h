// SPDX-License-Identifier: MIT
// lumetrad on "another host" through a real OpenSSH: the test makes its own host and user keys,
// and ssh reaches Debian's sshd in inetd mode through ProxyCommand (no port). The sshd session
// runs the lumetractl just built, so `lumetractl bridge` joins it to the test's lumetrad.
#pragma once

#include <libgen.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lumetrad_fixture.h"
#include "sim_process.h"

namespace lumetra::lumetrad {
namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
// The name the test's ssh configuration gives the loopback sshd.
constexpr const char* kHost = "lumetra-test";

inline std::string Directory(const std::string& path) {
    std::string copy = path;
    return dirname(copy.data());
}

inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LumetradSshTest : public LumetradTest {
protected:
    void SetUp() override {
        if (access(kSshd, X_OK) != 0) GTEST_SKIP() << kSshd << " is missing (Debian's openssh-server)";
        if (!OnPath("ssh") || !OnPath("ssh-keygen")) GTEST_SKIP() << "ssh or ssh-keygen is not on PATH (openssh-client)";
        // sshd started as root separates privileges into this directory, which its service
        // would have made.
        if (geteuid() == 0 && access("/run/sshd", F_OK) != 0) {
            ASSERT_EQ(mkdir("/run/sshd", 0755), 0);
        }
        LumetradTest::SetUp();
        if (HasFatalFailure()) return;
        char dir[] = "/tmp/lumetrad-ssh-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        sshDir_ = dir;
        for (const char* key : {"host_key", "user_key", "other_host_key"}) {
            std::string out;
            ASSERT_EQ(test::RunProgram({KeygenPath(), "-q", "-t", "ed25519", "-N", "", "-C", key, "-f", sshDir_ + "/" + key},
                                       &out, &out, {}, {}, 30),
                      0)
                << out;
        }
        std::ofstream(sshDir_ + "/authorized_keys") << Slurp(sshDir_ + "/user_key.pub");
        TrustHostKey("host_key.pub");
        passwd* me = getpwuid(geteuid());
        ASSERT_NE(me, nullptr);
        // The session finds the lumetractl just built first, and the test's lumetrad as its own.
        std::ofstream(sshDir_ + "/sshd_config")
            << "HostKey " << sshDir_ << "/host_key\n"
            << "AuthorizedKeysFile " << sshDir_ << "/authorized_keys\n"
            << "UsePAM no\nStrictModes no\nPidFile none\n"
            << "PasswordAuthentication no\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
            << "PermitRootLogin prohibit-password\n"
            << "SetEnv PATH=" << Directory(LUMETRACTL_PATH) << ":/usr/bin:/bin LUMETRA_SOCKET=" << socket_ << "\n";
        std::ofstream(SshConfig())
            << "Host " << kHost << "\n"
            << "  User " << me->pw_name << "\n"
            << "  IdentityFile " << sshDir_ << "/user_key\n  IdentitiesOnly yes\n"
            << "  UserKnownHostsFile " << sshDir_ << "/known_hosts\n  GlobalKnownHostsFile /dev/null\n"
            << "  StrictHostKeyChecking yes\n"
            << "  ProxyCommand " << kSshd << " -i -f " << sshDir_ << "/sshd_config\n";
    }
    void TearDown() override {
        LumetradTest::TearDown();
        unsetenv("LUMETRA_SSH_CONFIG");
        if (!sshDir_.empty()) {
            std::string out;
            test::RunProgram({"/bin/rm", "-rf", sshDir_}, &out, &out);
        }
    }

    static std::string KeygenPath() { return access("/usr/bin/ssh-keygen", X_OK) == 0 ? "/usr/bin/ssh-keygen" : "ssh-keygen"; }
    std::string SshConfig() const { return sshDir_ + "/ssh_config"; }
    // known_hosts names the test's host with this public key.
    void TrustHostKey(const std::string& publicKey) {
        std::ofstream(sshDir_ + "/known_hosts") << kHost << " " << Slurp(sshDir_ + "/" + publicKey);
    }

    // lumetractl with the test's ssh configuration; LUMETRA_SOCKET names nothing on this side.
    int Lumetractl(std::vector<std::string> args, std::string& out, std::string& err) {
        args.insert(args.begin(), LUMETRACTL_PATH);
        out.clear();
        err.clear();
        return test::RunProgram(args, &out, &err, {},
                                {"LUMETRA_SSH_CONFIG=" + SshConfig(), "LUMETRA_SOCKET=" + sshDir_ + "/nothing.sock"}, 60);
    }

    std::string sshDir_;
};

}  // namespace
}  // namespace lumetra::lumetrad
