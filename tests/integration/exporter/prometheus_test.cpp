// SPDX-License-Identifier: MIT
// horix-sim with two boards, lumetra-exporter, and Debian's prometheus server scraping it every
// second: what Prometheus stores matches the boards, follows their changes, and a stalled board
// neither slows the scrapes nor hides the other board.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "loopback.h"
#include "sim_process.h"

using namespace lumetra::test;
using Json = nlohmann::json;

namespace {

// Polls `ready` every 200 ms for at most `seconds`.
bool WaitFor(int seconds, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return ready();
}

class PrometheusScrape : public ::testing::Test {
protected:
    void SetUp() override {
        // One emulator with two boards; a fault switch names the board it is for.
        ASSERT_TRUE(sim_.Start({"--boards", "2"}));
        char tmpl[] = "/tmp/exporter-prometheus.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        StartExporter();
        StartPrometheus();
    }

    void StartExporter() {
        // A stalled board holds its poller for 3 s, three times the scrape timeout: a scrape that
        // waited on it would fail.
        ASSERT_TRUE(exporter_.Start({EXPORTER_PATH, "--listen", "127.0.0.1:0", "--device-dir", sim_.Dir(),
                                     "--interval", "0.5"},
                                    {"HORIX_REPLY_TIMEOUT_MS=3000"}, dir_ + "/exporter.log"));
        const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/metrics");
        std::smatch m;
        ASSERT_TRUE(WaitFor(10, [&] {
            const std::string log = exporter_.Log();
            if (!std::regex_search(log, m, listening)) return false;
            exporterPort_ = std::stoi(m[1]);
            return true;
        })) << exporter_.Log();
    }

    void StartPrometheus() {
        const std::string config = dir_ + "/prometheus.yml";
        std::ofstream(config) << "global:\n"
                                 "  scrape_interval: 1s\n"
                                 "  scrape_timeout: 1s\n"
                                 "  evaluation_interval: 1s\n"
                                 "scrape_configs:\n"
                                 "  - job_name: horix\n"
                                 "    static_configs:\n"
                                 "      - targets: ['127.0.0.1:"
                              << exporterPort_ << "']\n";
        // The port is free when asked; another program may take it before the server binds, so
        // a server that ends at once is started again on another.
        for (int attempt = 0; attempt < 5; ++attempt) {
            promPort_ = FreeLoopbackPort();
            const std::string storage = dir_ + "/tsdb" + std::to_string(attempt);
            ASSERT_TRUE(prometheus_.Start({PROMETHEUS_PATH, "--config.file=" + config, "--storage.tsdb.path=" + storage,
                                           "--web.listen-address=127.0.0.1:" + std::to_string(promPort_),
                                           "--log.level=warn"},
                                          {}, dir_ + "/prometheus.log"));
            std::string body;
            if (WaitFor(30, [&] { return !prometheus_.Running() || HttpGet(promPort_, "/-/ready", &body, 2); }) &&
                prometheus_.Running())
                return;
            prometheus_.Stop();
        }
        FAIL() << "prometheus did not start:\n" << prometheus_.Log();
    }

    // An instant query: the value of each returned series by the value of `label`.
    std::map<std::string, double> Query(const std::string& expr, const std::string& label = "board") {
        std::map<std::string, double> out;
        std::string body;
        if (!HttpGet(promPort_, "/api/v1/query?query=" + UrlEncode(expr), &body)) return out;
        const Json j = Json::parse(body, nullptr, false);
        if (j.is_discarded() || j.value("status", "") != "success") return out;
        for (const auto& r : j["data"]["result"]) {
            const auto& metric = r["metric"];
            const std::string key = metric.contains(label) ? metric[label].get<std::string>() : "";
            out[key] = std::stod(r["value"][1].get<std::string>());
        }
        return out;
    }

    bool Is(const std::string& expr, std::map<std::string, double> want, const std::string& label = "board") {
        return Query(expr, label) == want;
    }

    void TearDown() override {
        prometheus_.Stop();
        exporter_.Stop();
        // In the sanitizer build the exporter runs sanitized too: a report from it is a failure.
        const std::string log = exporter_.Log();
        EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
        EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A control line for one board.
    void Ctl(int board, const std::string& line) {
        const std::string named = line + " board=" + std::to_string(board);
        ASSERT_EQ(sim_.CtlLine(named).rfind("OK", 0), 0u) << named;
    }

    SimProcess sim_;
    std::string dir_;
    ChildProcess exporter_, prometheus_;
    int exporterPort_ = 0, promPort_ = 0;
};

}  // namespace

TEST_F(PrometheusScrape, BoardsInPrometheusFollowTheEmulator) {
    Ctl(1, "gm-class 13");
    Ctl(0, "ref PTP PTP");
    ASSERT_TRUE(WaitFor(40, [&] { return Is("horix_up", {{"0", 1}, {"1", 1}}); }))
        << exporter_.Log() << prometheus_.Log();

    // What horix-sim holds, as numbers and labels.
    EXPECT_TRUE(WaitFor(10, [&] { return Is("horix_ptp_grandmaster_clock_class", {{"0", 6}, {"1", 13}}); }));
    EXPECT_TRUE(Is("horix_ptp_grandmaster_clock_accuracy", {{"0", 0x21}, {"1", 0x21}}));
    EXPECT_TRUE(Is("horix_ptp_utc_offset_seconds", {{"0", 37}, {"1", 37}}));
    EXPECT_TRUE(Is("horix_ptp_port_state{state=\"SLAVE\"}", {{"0", 1}, {"1", 1}}));
    EXPECT_TRUE(Is("sum by (board) (horix_ptp_port_state)", {{"0", 1}, {"1", 1}}));
    EXPECT_TRUE(Is("horix_board_synchronized", {{"0", 1}, {"1", 1}}));
    EXPECT_TRUE(Is("horix_board_holdover + horix_board_freerun", {{"0", 0}, {"1", 0}}));
    EXPECT_TRUE(Is("horix_board_reference_info{time=\"PTP\",pps=\"PTP\"}", {{"0", 1}}));
    EXPECT_TRUE(Is("horix_board_reference_info{time=\"GPS\",pps=\"GPS\"}", {{"1", 1}}));
    EXPECT_TRUE(Is("horix_board_image_info{image=\"firmware\"}", {{"2.10", 1}}, "version"));
    EXPECT_TRUE(Is("horix_board_image_info{image=\"fpga\"}", {{"1.07", 1}}, "version"));
    EXPECT_TRUE(Is("abs(horix_board_time_offset_seconds) < bool 2", {{"0", 1}, {"1", 1}}));
    EXPECT_TRUE(Is("horix_board_uptime_seconds >= bool 0", {{"0", 1}, {"1", 1}}));
    EXPECT_TRUE(Is("count(horix_build_info)", {{"", 1}}));
    // The process metrics as Prometheus takes them from any exporter.
    EXPECT_TRUE(Is("sum(process_start_time_seconds < bool time()) + sum(process_open_fds <= bool process_max_fds) + "
                   "sum(process_cpu_seconds_total >= bool 0) + "
                   "sum(process_resident_memory_bytes <= bool process_virtual_memory_bytes)",
                   {{"", 4}}));

    // Losing sync on board 1 shows within a few scrapes, and is counted as one event.
    Ctl(1, "sync off");
    EXPECT_TRUE(WaitFor(15, [&] { return Is("horix_board_synchronized", {{"0", 1}, {"1", 0}}); }));
    EXPECT_TRUE(WaitFor(10, [&] { return Is("horix_board_events_total{event=\"sync\"}", {{"0", 0}, {"1", 1}}); }));

    // Board 0 stalls: it shows down, board 1 stays up, and every scrape still completes inside
    // its one-second timeout while board 0's reads wait out their 3 s bound.
    Ctl(0, "fault hang=on");
    ASSERT_TRUE(WaitFor(20, [&] { return Is("horix_up", {{"0", 0}, {"1", 1}}); })) << exporter_.Log();
    // Two more failed attempts (an open, each waiting the bound) while Prometheus scrapes on.
    const double failedBefore = Query("sum(horix_read_errors_total{board=\"0\"})", "x")[""];
    ASSERT_TRUE(WaitFor(30, [&] {
        return Query("sum(horix_read_errors_total{board=\"0\"})", "x")[""] >= failedBefore + 2;
    }));
    EXPECT_TRUE(Is("min_over_time(up{job=\"horix\"}[10s])", {{"", 1}}));
    EXPECT_TRUE(Is("count_over_time(up{job=\"horix\"}[10s]) >= bool 5", {{"", 1}})) << "scrapes kept coming";
    EXPECT_TRUE(Is("min_over_time(horix_up{board=\"1\"}[10s])", {{"1", 1}}));
    EXPECT_TRUE(Is("horix_board_synchronized", {{"1", 0}})) << "no stale values from the stalled board";

    Ctl(0, "fault hang=off");
    EXPECT_TRUE(WaitFor(30, [&] { return Is("horix_up", {{"0", 1}, {"1", 1}}); })) << exporter_.Log();
    EXPECT_TRUE(Is("horix_board_synchronized", {{"0", 1}, {"1", 0}}));
}


// A board whose reference name is Latin-1 ("Z\xfcr", not UTF-8), served on [::1] only: the real
// Prometheus server scrapes it over IPv6, keeps the target up and stores the name with the
// undecodable byte replaced.
TEST(PrometheusIpv6, Latin1ReferenceKeepsTheTargetUp) {
    if (!Ipv6Loopback()) GTEST_SKIP() << "this host has no IPv6 loopback";
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--boards", "1"}));
    bool ok = false;
    sim.Ctl({"ref", "Z\xfcr", "GPS"}, &ok);
    ASSERT_TRUE(ok);
    const std::string dir = sim.Dir();
    ChildProcess exporter, prometheus;
    ASSERT_TRUE(exporter.Start({EXPORTER_PATH, "--listen", "[::1]:0", "--device-dir", dir, "--interval", "0.5"}, {},
                               dir + "/exporter.log"));
    const std::regex listening("listening on http://\\[::1\\]:([0-9]+)/metrics");
    int port = 0;
    ASSERT_TRUE(WaitFor(10, [&] {
        std::smatch m;
        const std::string log = exporter.Log();
        if (std::regex_search(log, m, listening)) port = std::stoi(m[1]);
        return port != 0;
    })) << exporter.Log();

    const std::string config = dir + "/prometheus.yml";
    std::ofstream(config) << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                             "scrape_configs:\n  - job_name: horix\n    static_configs:\n"
                             "      - targets: ['[::1]:"
                          << port << "']\n";
    int promPort = 0;
    for (int attempt = 0; attempt < 5 && promPort == 0; ++attempt) {
        const int p = FreeLoopbackPort();
        ASSERT_TRUE(prometheus.Start({PROMETHEUS_PATH, "--config.file=" + config,
                                      "--storage.tsdb.path=" + dir + "/tsdb" + std::to_string(attempt),
                                      "--web.listen-address=127.0.0.1:" + std::to_string(p), "--log.level=warn"},
                                     {}, dir + "/prometheus.log"));
        std::string body;
        if (WaitFor(30, [&] { return !prometheus.Running() || HttpGet(p, "/-/ready", &body, 2); }) &&
            prometheus.Running())
            promPort = p;
        else
            prometheus.Stop();
    }
    ASSERT_NE(promPort, 0) << prometheus.Log();

    auto query = [&](const std::string& expr) {
        std::string body;
        if (!HttpGet(promPort, "/api/v1/query?query=" + UrlEncode(expr), &body)) return Json();
        const Json j = Json::parse(body, nullptr, false);
        return j.is_discarded() ? Json() : j;
    };
    // The replacement character, U+FFFD, where the Latin-1 byte was.
    Json refs;
    EXPECT_TRUE(WaitFor(40, [&] {
        refs = query("horix_board_reference_info");
        return refs.is_object() && refs["data"]["result"].size() == 1 &&
               refs["data"]["result"][0]["metric"].value("time", "") == "Z\xef\xbf\xbdr";
    })) << refs.dump() << exporter.Log() << prometheus.Log();
    EXPECT_TRUE(WaitFor(10, [&] {
        const Json j = query("min_over_time(up{job=\"horix\"}[5s])");
        return j.is_object() && j["data"]["result"].size() == 1 &&
               j["data"]["result"][0]["value"][1] == "1" &&
               j["data"]["result"][0]["metric"]["instance"] == "[::1]:" + std::to_string(port);
    })) << "the [::1] target stays up";
    const Json targets = Json::parse([&] {
        std::string body;
        HttpGet(promPort, "/api/v1/targets", &body);
        return body;
    }(), nullptr, false);
    ASSERT_TRUE(targets.is_object());
    for (const auto& t : targets["data"]["activeTargets"]) EXPECT_EQ(t.value("lastError", ""), "") << t.dump();
    prometheus.Stop();
    exporter.Stop();
}
