// SPDX-License-Identifier: MIT
// Command line values and board discovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "board_discovery.h"
#include "exporter_options.h"

using namespace lumetra::exporter;

namespace {

// Names as a resolver gives them, without a network.
std::string FakeResolve(const std::string& host, std::vector<sockaddr_storage>* out) {
    // Tries the text as IPv4 first, then as IPv6, and sets the family from whichever parse
    // succeeds. The port stays 0 here; the ports expected in ListenForms come from the --listen
    // value.
    const auto add = [out](const char* text) {
        sockaddr_storage a{};
        if (inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr) == 1)
            a.ss_family = AF_INET;
        else if (inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr) == 1)
            a.ss_family = AF_INET6;
        out->push_back(a);
    };
    // Three outcomes for the table below: two families with a repeat, a single address, and a
    // failure.
    if (host == "box.example") {
        add("192.0.2.7");
        add("2001:db8::7");
        add("192.0.2.7");  // one per socket type from some resolvers: listened on once
    } else if (host == "v4.example") {
        add("192.0.2.8");
    } else {
        // A non-empty return is the failure text, which ListenForms expects to find quoted after
        // the host's name; an empty one means success.
        return "Name or service not known";
    }
    return {};
}

}  // namespace

// Each row sets either `addresses` or `refusal`. A bare port expands to both wildcards with IPv6
// first, and only the IPv6 one may be passed over, so `:9586` still needs its IPv4 listener.
TEST(Options, ListenForms) {
    const struct {
        const char* listen;
        const char* addresses;  // as bound, '*' after one that may be passed over; or null
        const char* refusal;    // part of the refusal
    } cases[] = {
        {"127.0.0.1:9586", "127.0.0.1:9586", nullptr},
        {"0.0.0.0:80", "0.0.0.0:80", nullptr},
        {"127.0.0.1:0", "127.0.0.1:0", nullptr},
        {"[::1]:9586", "[::1]:9586", nullptr},
        {"[::]:65535", "[::]:65535", nullptr},
        {":9586", "[::]:9586* 0.0.0.0:9586", nullptr},
        {"box.example:9586", "192.0.2.7:9586* [2001:db8::7]:9586*", nullptr},
        {"v4.example:1", "192.0.2.8:1", nullptr},
        {"nowhere.example:9586", nullptr, "cannot resolve \"nowhere.example\": Name or service not known"},
        {"9586", nullptr, "expected [HOST]:PORT"},
        {":", nullptr, "port must be a number"},
        {"127.0.0.1:", nullptr, "port must be a number"},
        {"127.0.0.1:65536", nullptr, "port must be a number"},
        {"127.0.0.1:-1", nullptr, "port must be a number"},
        {"127.0.0.1:95860", nullptr, "port must be a number"},
        {"box.example:x", nullptr, "port must be a number"},
        {"::1:9586", nullptr, "an IPv6 address goes in brackets"},
        {"[::1]:x", nullptr, "port must be a number"},
        {"[box.example]:9586", nullptr, "not an IPv6 address"},
        {"1.2.3:9586", nullptr, "not an IPv4 address"},
        {"256.0.0.1:9586", nullptr, "not an IPv4 address"},
        {"-box.example:9586", nullptr, "host name"},
        {"box_example:9586", nullptr, "host name"},
        {"box example:9586", nullptr, "host name"},
    };
    for (const auto& c : cases) {
        std::vector<ListenAddress> got;
        const std::string error = ParseListen(c.listen, &got, FakeResolve);
        // A refusal is matched in part, but the output must stay empty: no address may be left
        // behind by a value that was turned down.
        if (c.refusal != nullptr) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.listen << ": " << error;
            EXPECT_TRUE(got.empty()) << c.listen;
            continue;
        }
        EXPECT_EQ(error, "") << c.listen;
        std::string text;
        // Joins the results in order, so the comparison also pins order and duplicates.
        // `box.example` resolves to three entries but must give two, both starred; `v4.example`
        // has a single address, which is therefore not optional.
        for (const auto& a : got) {
            text += (text.empty() ? "" : " ") + AddressText(a.addr) + (a.optional ? "*" : "");
            // Every address carries the whole --listen value it came from. HttpServer::Start
            // passes over an optional address only when another one with the same `given` can be
            // bound.
            EXPECT_EQ(a.given, c.listen);
        }
        EXPECT_EQ(text, c.addresses) << c.listen;
    }
}

TEST(Options, ListenOnAHostNameOfThisMachine) {
    // localhost is in every /etc/hosts: resolved by the system, at least its IPv4 loopback.
    std::vector<ListenAddress> got;
    // No resolver is passed, so this is the one lookup here that goes through the system's own.
    ASSERT_EQ(ParseListen("localhost:9586", &got), "");
    std::vector<std::string> texts;
    for (const auto& a : got) texts.push_back(AddressText(a.addr));
    // Looks for membership rather than equality, because a host may also list `::1` for this name,
    // in either order.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "127.0.0.1:9586"), texts.end());
    // The command line takes the same forms and says what is wrong with the others.
    EXPECT_EQ(CheckListenAddress(":9586"), "");
    // Refused for its missing port, not for the name: the same host with a port is accepted above.
    EXPECT_NE(CheckListenAddress("localhost").find("[HOST]:PORT"), std::string::npos);
}

// Both ends of the range are allowed: 0.01 gives 10 ms and 3600 gives 3600000 ms, while 0.001 and
// 3601 are refused. `nan` has its own row because it compares false with any bound, so a check for
// too small or too large alone would let it through.
TEST(Options, Intervals) {
    const struct {
        const char* text;
        long ms;  // -1: refused
    } cases[] = {{"1", 1000}, {"0.5", 500}, {"2.25", 2250}, {"3600", 3600000}, {"0.01", 10},
                 {"0", -1},   {"-1", -1},   {"3601", -1},   {"1s", -1},        {"", -1},
                 {"nan", -1}, {"inf", -1},  {"0.001", -1}};
    for (const auto& c : cases) {
        // No row expects -7, so a parser that reports success without storing a value is caught.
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
    // Zeroed, so that the path copied in without its terminator still ends in a zero byte.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return false;
    std::copy(path.begin(), path.end(), a.sun_path);
    // It is bind that creates the socket file, and it fails when the path already exists, so each
    // name can be made only once in a directory.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Puts the program name in front, where argv[0] belongs, and passes the version that the --version
// row expects. `args` is a copy, so the caller's table keeps its own list.
CommandLine Parse(std::vector<const char*> args, ExporterOptions* opt) {
    args.insert(args.begin(), "lumetra-exporter");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), "9.9", opt);
}

}  // namespace

// The exit codes tell the cases apart: 0 for help and version, 2 for a command line that is
// refused. One bad value refuses the whole line, as in the row where a good --listen comes before
// one with port 99999.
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
        {{"--listen", "localhost:9586", "--listen", ":9586"}, -1, ""},
        {{"--listen", "1.2.3:9586"}, 2, "lumetra-exporter: --listen: not an IPv4 address"},
        {{"--listen", "127.0.0.1:1", "--listen", "[::1]:99999"}, 2, "lumetra-exporter: --listen: port must be"},
        {{"--textfile", ""}, 2, "--textfile"},
        {{"--device-dir", ""}, 2, "--device-dir"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so that no value parsed for one row carries over into the next.
        ExporterOptions opt;
        const CommandLine got = Parse(c.args, &opt);
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(got.run, c.exit < 0) << what;
        if (c.exit >= 0) {
            // The exit code is compared only for rows that stop; for those that run, `run` alone
            // is checked.
            EXPECT_EQ(got.exitCode, c.exit) << what;
        }
        EXPECT_NE(got.text.find(c.message), std::string::npos) << what << ": " << got.text;
        if (c.exit == 2) {
            EXPECT_NE(got.text.find("--help"), std::string::npos) << what;
            EXPECT_EQ(std::count(got.text.begin(), got.text.end(), '\n'), 2) << "one line, then where help is";
        }
    }
}

// The default listener depends on both options: --textfile alone removes it, while --listen beside
// --textfile keeps both outputs.
TEST(Options, ListenDefaultsUnlessATextfileIsWritten) {
    ExporterOptions plain, textfile, both;
    ASSERT_TRUE(Parse({}, &plain).run);
    EXPECT_EQ(plain.listen, (std::vector<std::string>{"127.0.0.1:9586"}));
    EXPECT_EQ(plain.listenAddresses.size(), 1u);
    ASSERT_TRUE(Parse({"--textfile", "x.prom"}, &textfile).run);
    EXPECT_TRUE(textfile.listen.empty()) << "no listener on a host that asked for a file only";
    ASSERT_TRUE(Parse({"--textfile", "x.prom", "--listen", "[::]:9586", "--listen", "0.0.0.0:9586"}, &both).run);
    ASSERT_EQ(both.listenAddresses.size(), 2u);
    // The addresses keep the order of the command line, here IPv6 before IPv4.
    EXPECT_TRUE(both.listenAddresses[0].ipv6);
    EXPECT_FALSE(both.listenAddresses[1].ipv6);
    EXPECT_EQ(AddressText(both.listenAddresses[0].addr), "[::]:9586");
}

TEST(Discovery, FindsBoardEndpointsOnly) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("exporter-discovery-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Of these names only 0, 12 and 3 are boards. The others are real sockets too, so they can be
    // turned down only by name: a leading zero, no number, a letter or a sign in its place,
    // another prefix, or five digits.
    for (const char* name : {"horixpci0", "horixpci12", "horixpci3", "horixpci01", "horixpci", "horixpcix",
                             "horixpci-1", "ttyHORIX0", "horix-sim.ctl", "horixpci12345"})
        ASSERT_TRUE(MakeSocket((dir / name).string())) << name;
    // Files that are not sockets are never boards, whatever their name; links to sockets are.
    for (const char* name : {"horixpci5", "horixpci6"}) std::ofstream(dir / name) << "";
    fs::create_directory(dir / "horixpci8");
    // The link's own name gives the number and its target decides the kind: 9 leads to a socket
    // and counts, 10 leads to a plain file and does not.
    fs::create_symlink(dir / "horixpci3", dir / "horixpci9");
    fs::create_symlink(dir / "horixpci5", dir / "horixpci10");
    bool dirOk = false;
    // The order is numeric: sorted as text, 12 would come before 3.
    EXPECT_EQ(FindBoards(dir.string(), &dirOk), (std::vector<int>{0, 3, 9, 12}));
    EXPECT_TRUE(dirOk);
    fs::remove_all(dir);
    // `dirOk` is still true from the call before, so the check below passes only if this call
    // writes false.
    EXPECT_TRUE(FindBoards(dir.string(), &dirOk).empty());
    EXPECT_FALSE(dirOk) << "a missing device dir is told apart from an empty one";
}
