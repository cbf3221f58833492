// SPDX-License-Identifier: MIT
// lumetra-exporter as a service, run as a program against horix-sim: idle clients do not hold
// a scrape, SIGTERM ends it within one reply bound however many boards hang, the library stays
// quiet unless asked, and --textfile writes the metrics without a listener.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "child_process.h"
#include "loopback.h"
#include "sim_process.h"

using namespace lumetra::test;

namespace {

// Polls `ready` every 100 ms for at most `seconds`.
bool WaitFor(int seconds, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ExporterService : public ::testing::Test {
protected:
    void TearDown() override {
        exporter_.Stop();
        const std::string log = exporter_.Log();
        EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
        EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    }

    // Starts the exporter on a free loopback port; its port, or 0.
    int StartExporter(const std::string& deviceDir, std::vector<std::string> args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{EXPORTER_PATH, "--listen", "127.0.0.1:0", "--device-dir", deviceDir};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!exporter_.Start(argv, env, deviceDir + "/exporter.log")) return 0;
        const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/metrics");
        int port = 0;
        WaitFor(10, [&] {
            std::smatch m;
            const std::string log = exporter_.Log();
            if (std::regex_search(log, m, listening)) port = std::stoi(m[1]);
            return port != 0;
        });
        return port;
    }

    ChildProcess exporter_;
};

}  // namespace

TEST_F(ExporterService, TwoHundredIdleClientsDoNotHoldAScrape) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--boards", "2"}));
    const int port = StartExporter(sim.Dir(), {"--interval", "0.5"});
    ASSERT_NE(port, 0) << exporter_.Log();
    std::string body;
    ASSERT_TRUE(WaitFor(20, [&] {
        return HttpGet(port, "/metrics", &body) && body.find("horix_up{board=\"1\"} 1") != std::string::npos;
    })) << body;

    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = IdleConnection(port, i % 2 == 1);
        ASSERT_GE(fd, 0) << "connection " << i;
        idle.push_back(fd);
    }
    // Every one of them is accepted and held: a scrape now still gets its answer at once. An
    // HTTP layer with a few threads waiting on these would answer only after its request
    // time-out, many seconds later.
    const auto start = std::chrono::steady_clock::now();
    const bool scraped = HttpGet(port, "/metrics", &body, 1);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(scraped) << "no answer within 1 s while 200 clients idle";
    EXPECT_NE(body.find("horix_up{board=\"0\"} 1"), std::string::npos) << body;
    EXPECT_LT(ms, 1000.0);
    for (int fd : idle) ::close(fd);
}

TEST_F(ExporterService, StopsWithinOneReplyBoundWithFourHungBoards) {
    // Every board of the emulator hangs: each poller waits out the 3 s reply bound, cycle after
    // cycle. SIGTERM tells all four pollers at once, so the exporter ends when the slowest call
    // does; stopping them one after another would take up to four bounds.
    constexpr int kBoundMs = 3000;
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--boards", "4"}));
    const int port = StartExporter(sim.Dir(), {"--interval", "0.2"},
                                   {"HORIX_REPLY_TIMEOUT_MS=" + std::to_string(kBoundMs)});
    ASSERT_NE(port, 0) << exporter_.Log();
    std::string body;
    ASSERT_TRUE(WaitFor(20, [&] {
        return HttpGet(port, "/metrics", &body) && Count(body, "horix_up{board=\"0\"} 1") == 1 &&
               Count(body, "horix_up{board=\"3\"} 1") == 1;
    })) << body;
    ASSERT_EQ(sim.CtlLine("fault hang=on").rfind("OK", 0), 0u);
    // Every board is seen down: every poller is inside a hung call (or about to enter one).
    ASSERT_TRUE(WaitFor(20, [&] { return Count(exporter_.Log(), " is down: ") == 4; })) << exporter_.Log();

    const auto start = std::chrono::steady_clock::now();
    exporter_.Stop();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, kBoundMs * 1.5) << "stopped in " << ms << " ms\n" << exporter_.Log();
}

TEST_F(ExporterService, LibraryDiagnosticsOnlyWithHorixDebug) {
    // A board endpoint whose server has gone: a socket nobody listens on. Every open fails.
    char tmpl[] = "/tmp/exporter-quiet.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = dir + "/horixpci0";
    std::copy(path.begin(), path.end(), a.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);

    for (const char* debug : {"", "0", "1"}) {
        std::vector<std::string> env;
        if (*debug != '\0') env.push_back(std::string("HORIX_DEBUG=") + debug);
        const int port = StartExporter(dir, {"--interval", "0.05"}, env);
        ASSERT_NE(port, 0) << exporter_.Log();
        std::string body;
        // Many failed opens: the board shows down, said once with its reason.
        const std::regex failedOpens("horix_read_errors_total\\{board=\"0\",call=\"HORIX_open\"\\} ([0-9]+)");
        ASSERT_TRUE(WaitFor(20, [&] {
            std::smatch m;
            return HttpGet(port, "/metrics", &body) && std::regex_search(body, m, failedOpens) &&
                   std::stoi(m[1]) >= 5;
        })) << body;
        exporter_.Stop();
        const std::string log = exporter_.Log();
        // The call, its status and what the device dir shows.
        EXPECT_EQ(Count(log, "board 0 is down: HORIX_open failed, status "), 1u) << log;
        EXPECT_EQ(Count(log, "(" + path + ": Connection refused)\n"), 1u) << log;
        EXPECT_EQ(Count(log, "is up again"), 0u) << log;
        const bool loud = std::string(debug) == "1";
        EXPECT_EQ(log.find("HORIX_openImpl") != std::string::npos, loud) << "HORIX_DEBUG=" << debug << "\n" << log;
        std::filesystem::remove(dir + "/exporter.log");
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ExporterService, TextfileWithoutAListener) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--boards", "1"}));
    const std::string file = sim.Dir() + "/horix.prom";
    ASSERT_TRUE(exporter_.Start({EXPORTER_PATH, "--device-dir", sim.Dir(), "--interval", "0.2", "--textfile", file}, {},
                                sim.Dir() + "/exporter.log"));
    std::string text;
    ASSERT_TRUE(WaitFor(20, [&] {
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), {});
        return text.find("horix_up{board=\"0\"} 1\n") != std::string::npos;
    })) << exporter_.Log();
    EXPECT_NE(text.find("horix_boards 1\n"), std::string::npos) << text;
    EXPECT_EQ(exporter_.Log().find("listening"), std::string::npos) << "no HTTP listener was asked for";
    exporter_.Stop();
    EXPECT_FALSE(std::filesystem::exists(file)) << "a stopped exporter leaves no values that look current";
    for (const auto& e : std::filesystem::directory_iterator(sim.Dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(ExporterService, TextfileNeverReplacesALinkNorRemovesWhatItDidNotWrite) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--boards", "1"}));
    // The textfile's path is a link to a file of someone else's.
    const std::string victim = sim.Dir() + "/victim.prom";
    const std::string file = sim.Dir() + "/horix.prom";
    std::ofstream(victim) << "# not the exporter's\n";
    ASSERT_EQ(::symlink(victim.c_str(), file.c_str()), 0);
    ASSERT_TRUE(exporter_.Start({EXPORTER_PATH, "--device-dir", sim.Dir(), "--interval", "0.1", "--textfile", file}, {},
                                sim.Dir() + "/exporter.log"));
    ASSERT_TRUE(WaitFor(20, [&] { return exporter_.Log().find("symbolic link") != std::string::npos; }))
        << exporter_.Log();
    exporter_.Stop();
    const std::string log = exporter_.Log();
    EXPECT_EQ(Count(log, "lumetra-exporter: cannot write " + file + ": it is a symbolic link, not a regular file"), 1u)
        << log;
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(file))) << "the link is left in place";
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "# not the exporter's\n");
}
