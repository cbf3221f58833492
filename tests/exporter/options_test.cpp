// SPDX-License-Identifier: MIT
// Command line values and board discovery.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "board_discovery.h"
#include "exporter_options.h"

using namespace lumetra::exporter;

TEST(Options, ListenAddresses) {
    const struct {
        const char* listen;
        bool good;
    } cases[] = {
        {"127.0.0.1:9586", true}, {"0.0.0.0:80", true},  {"127.0.0.1:0", true},   {"[::1]:9586", true},
        {"[::]:65535", true},     {"9586", false},       {":9586", false},        {"127.0.0.1:", false},
        {"127.0.0.1:65536", false}, {"127.0.0.1:-1", false}, {"localhost:9586", false}, {"::1:9586", false},
        {"[::1]:x", false},       {"1.2.3:9586", false}, {"127.0.0.1:95860", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckListenAddress(c.listen).empty(), c.good) << c.listen << ": " << CheckListenAddress(c.listen);
}

TEST(Options, Intervals) {
    const struct {
        const char* text;
        long ms;  // -1: refused
    } cases[] = {{"1", 1000}, {"0.5", 500}, {"2.25", 2250}, {"3600", 3600000}, {"0.01", 10},
                 {"0", -1},   {"-1", -1},   {"3601", -1},   {"1s", -1},        {"", -1},
                 {"nan", -1}, {"inf", -1},  {"0.001", -1}};
    for (const auto& c : cases) {
        std::chrono::milliseconds got{-7};
        const bool ok = ParseInterval(c.text, &got);
        EXPECT_EQ(ok, c.ms >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(got.count(), c.ms) << c.text;
        }
    }
}

namespace {

// A Unix socket bound at `path` (left behind when closed, as a socket file).
bool MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return false;
    std::copy(path.begin(), path.end(), a.sun_path);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

CommandLine Parse(std::vector<const char*> args, ExporterOptions* opt) {
    args.insert(args.begin(), "lumetra-exporter");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), "9.9", opt);
}

}  // namespace

TEST(Options, CommandLines) {
    const struct {
        std::vector<const char*> args;
        int exit;             // -1: runs
        const char* message;  // in the text printed
    } cases[] = {
        {{}, -1, ""},
        {{"--listen", "[::1]:0", "--listen", "127.0.0.1:9586", "--interval", "0.5"}, -1, ""},
        {{"--textfile", "/var/lib/node/horix.prom"}, -1, ""},
        {{"--help"}, 0, "--textfile"},
        {{"--version"}, 0, "lumetra-exporter 9.9"},
        {{"--bogus"}, 2, "lumetra-exporter: The following argument was not expected: --bogus"},
        {{"extra"}, 2, "lumetra-exporter: "},
        {{"--board"}, 2, "--board"},
        {{"--board", "x"}, 2, "--board"},
        {{"--board", "10000"}, 2, "--board"},
        {{"--interval", "0"}, 2, "lumetra-exporter: --interval: expected seconds from 0.01 to 3600, got \"0\""},
        {{"--listen", "localhost:9586"}, 2, "lumetra-exporter: --listen: not an IPv4 address"},
        {{"--listen", "127.0.0.1:1", "--listen", "[::1]:99999"}, 2, "lumetra-exporter: --listen: port must be"},
        {{"--textfile", ""}, 2, "--textfile"},
        {{"--device-dir", ""}, 2, "--device-dir"},
    };
    for (const auto& c : cases) {
        ExporterOptions opt;
        const CommandLine got = Parse(c.args, &opt);
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(got.run, c.exit < 0) << what;
        if (c.exit >= 0) {
            EXPECT_EQ(got.exitCode, c.exit) << what;
        }
        EXPECT_NE(got.text.find(c.message), std::string::npos) << what << ": " << got.text;
        if (c.exit == 2) {
            EXPECT_NE(got.text.find("--help"), std::string::npos) << what;
            EXPECT_EQ(std::count(got.text.begin(), got.text.end(), '\n'), 2) << "one line, then where help is";
        }
    }
}

TEST(Options, ListenDefaultsUnlessATextfileIsWritten) {
    ExporterOptions plain, textfile, both;
    ASSERT_TRUE(Parse({}, &plain).run);
    EXPECT_EQ(plain.listen, (std::vector<std::string>{"127.0.0.1:9586"}));
    EXPECT_EQ(plain.listenAddresses.size(), 1u);
    ASSERT_TRUE(Parse({"--textfile", "x.prom"}, &textfile).run);
    EXPECT_TRUE(textfile.listen.empty()) << "no listener on a host that asked for a file only";
    ASSERT_TRUE(Parse({"--textfile", "x.prom", "--listen", "[::]:9586", "--listen", "0.0.0.0:9586"}, &both).run);
    ASSERT_EQ(both.listenAddresses.size(), 2u);
    EXPECT_TRUE(both.listenAddresses[0].ipv6);
    EXPECT_FALSE(both.listenAddresses[1].ipv6);
    EXPECT_EQ(AddressText(both.listenAddresses[0].addr), "[::]:9586");
}

TEST(Discovery, FindsBoardEndpointsOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("exporter-discovery-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* name : {"horixpci0", "horixpci12", "horixpci3", "horixpci01", "horixpci", "horixpcix",
                             "horixpci-1", "ttyHORIX0", "horix-sim.ctl", "horixpci12345"})
        ASSERT_TRUE(MakeSocket((dir / name).string())) << name;
    // Files that are not sockets are never boards, whatever their name; links to sockets are.
    for (const char* name : {"horixpci5", "horixpci6"}) std::ofstream(dir / name) << "";
    fs::create_directory(dir / "horixpci8");
    fs::create_symlink(dir / "horixpci3", dir / "horixpci9");
    fs::create_symlink(dir / "horixpci5", dir / "horixpci10");
    bool dirOk = false;
    EXPECT_EQ(FindBoards(dir.string(), &dirOk), (std::vector<int>{0, 3, 9, 12}));
    EXPECT_TRUE(dirOk);
    fs::remove_all(dir);
    EXPECT_TRUE(FindBoards(dir.string(), &dirOk).empty());
    EXPECT_FALSE(dirOk) << "a missing device dir is told apart from an empty one";
}
