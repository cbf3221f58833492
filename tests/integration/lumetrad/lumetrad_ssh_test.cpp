// SPDX-License-Identifier: MIT
// lumetrad on "another host" through a real OpenSSH: the test makes its own host and user keys,
// and ssh reaches Debian's sshd on loopback in inetd mode through ProxyCommand (no port). The
// sshd session runs the lumetractl just built, so `lumetractl bridge` joins it to the test's
// lumetrad.
#include <libgen.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "board_module_connection.h"
#include "daemon_module_connection.h"
#include "lumetrad_fixture.h"
#include "sim_process.h"
#include "ssh_daemon_link.h"

namespace lumetra::lumetrad {
namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
// The name the test's ssh configuration gives the loopback sshd.
constexpr const char* kHost = "lumetra-test";

std::string Directory(const std::string& path) {
    std::string copy = path;
    return dirname(copy.data());
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string Slurp(const std::string& path) {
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

TEST_F(LumetradSshTest, ShowAndSetThroughTheOtherHostEqualDirect) {
    const std::vector<std::string> settings{"unit", "ethernet", "module_info", "clock_settings", "port_settings", "pps", "tod"};
    std::vector<std::string> remote{"--host", kHost, "show"}, direct{"--direct", "show"};
    remote.insert(remote.end(), settings.begin(), settings.end());
    direct.insert(direct.end(), settings.begin(), settings.end());
    std::string viaSsh, here, err;
    ASSERT_EQ(Lumetractl(remote, viaSsh, err), 0) << err;
    ASSERT_EQ(Lumetractl(direct, here, err), 0) << err;
    EXPECT_EQ(viaSsh, here);

    ASSERT_EQ(Lumetractl({"--host", kHost, "--settle-ms", "0", "set", "unit", "priority2=61"}, viaSsh, err), 0) << err;
    ASSERT_EQ(Lumetractl({"--direct", "show", "unit"}, here, err), 0) << err;
    EXPECT_NE(here.find("Priority 2 : 61"), std::string::npos) << here;

    // The serial module, whose line the other host's lumetrad holds.
    ASSERT_EQ(Lumetractl({"--host", kHost, "--serial", sim_.SerialPath(), "show", "unit"}, viaSsh, err), 0) << err;
    EXPECT_NE(viaSsh.find("Priority 2 : 61"), std::string::npos) << viaSsh;
}

TEST_F(LumetradSshTest, AHostKeyOtherThanTheKnownOneIsRefusedBySsh) {
    TrustHostKey("other_host_key.pub");
    std::string out, err;
    EXPECT_EQ(Lumetractl({"--host", kHost, "show", "unit"}, out, err), 1);
    EXPECT_NE(err.find("lumetrad on lumetra-test: Host key verification failed."), std::string::npos) << err;
    EXPECT_EQ(out, "");
}

TEST_F(LumetradSshTest, NoLumetradOnTheOtherHostIsSaidClearly) {
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    std::string out, err;
    EXPECT_EQ(Lumetractl({"--host", kHost, "show", "unit"}, out, err), 1);
    EXPECT_NE(err.find("lumetrad on lumetra-test: lumetractl: cannot reach lumetrad at " + socket_), std::string::npos)
        << err;
}

TEST_F(LumetradSshTest, TheConnectionSaysWhichHostAndWhenItWentAway) {
    ASSERT_EQ(setenv("LUMETRA_SSH_CONFIG", SshConfig().c_str(), 1), 0);
    Opened opened = DaemonModuleConnection::Open(std::make_unique<SshDaemonLink>(kHost, true), {false, 0, 0, ""},
                                                 BoardModuleConnection::Offered());
    ASSERT_TRUE(opened.connection) << opened.problem;
    ModuleConnection& c = *opened.connection;
    EXPECT_EQ(c.Label(), "0-0 via lumetrad on lumetra-test");
    ModuleRecords records;
    ASSERT_TRUE(c.Read(ReadId::UserDesc, records));
    EXPECT_STREQ(records.userDesc.name, "Horix PTP");

    // lumetrad ends: the bridge there ends, and so does ssh here; the read says why.
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    EXPECT_FALSE(c.Read(ReadId::UserDesc, records));
    EXPECT_TRUE(c.Lost());
    // Reconnecting runs ssh again, and the bridge there finds no lumetrad.
    EXPECT_EQ(c.Recover(), LinkStep::Reopened);
    EXPECT_FALSE(c.Read(ReadId::UserDesc, records));
    EXPECT_NE(c.DownReason().find("cannot reach lumetrad at " + socket_), std::string::npos) << c.DownReason();
    c.Close();
}

// What --host will not take, refused before ssh runs.
TEST(LumetractlHost, AHostThatSshCouldTakeForAnOptionIsRefused) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--host=-oProxyCommand=touch /tmp/x", "show"}, "--host the host may not begin with '-'"},
        {{"--host", "", "show"}, "--host the host is empty"},
        {{"--host", "a b", "show"}, "--host the host may not hold blanks or control characters"},
        {{"--host", "box", "--direct", "show"}, "--direct cannot go with --host"},
        {{"--host", "box", "board", "status"}, "board is of this host alone"},
        {{"--host", "box", "bridge"}, "bridge is of this host alone"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{LUMETRACTL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(test::RunProgram(argv, &out, &err, {}, {"PATH=/nonexistent"}), 2) << c.args[0] << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST(LumetractlBridge, WithoutLumetradItSaysSoAndFails) {
    std::string out, err;
    EXPECT_EQ(test::RunProgram({LUMETRACTL_PATH, "bridge"}, &out, &err, "{}\n", {"LUMETRA_SOCKET=/nonexistent/lumetrad.sock"}),
              1);
    EXPECT_NE(err.find("cannot reach lumetrad at /nonexistent/lumetrad.sock"), std::string::npos) << err;
}

}  // namespace
}  // namespace lumetra::lumetrad
