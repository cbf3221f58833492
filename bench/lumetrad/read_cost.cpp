// SPDX-License-Identifier: MIT
// One group read and a full show, through lumetrad and directly on the board, against
// horix-sim. Prints the medians and the ratios read_ratio and show_ratio, whose goal is <= 1.2
// (through lumetrad / direct). A client's read through lumetrad asks the module afresh; to tell
// where the time goes, reads of lumetrad's last poll on the raw protocol are timed too (the
// socket and JSON alone, without the module): one group, and every read of the module once,
// against every read direct.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "board_module_connection.h"
#include "daemon_module_connection.h"
#include "daemon_protocol.h"
#include "group_reader.h"
#include "lumetrad_harness.h"
#include "sim_process.h"

using namespace lumetra;

namespace {

template <class F>
double TimeMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median of `runs` timings of `f`, after one run to warm up.
template <class F>
double MedianMs(int runs, F&& f) {
    f();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) ms.push_back(TimeMs(f));
    return bench::Median(ms);
}

// One request line sent on `fd` and its reply line taken whole; false when the socket ended.
bool RoundTrip(int fd, const std::string& line) {
    if (!lumetrad::harness::SendAll(fd, line)) return false;
    char buffer[16384];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        if (buffer[n - 1] == '\n') return true;
    return false;
}

// Every group, read as `show` reads it.
bool ReadEveryGroup(ModuleConnection& c) {
    bool ok = true;
    for (const auto& g : AllGroups()) ok = ReadGroup(c, g).failures.empty() && ok;
    return ok;
}

}  // namespace

int main() {
    test::SimProcess sim;
    if (!sim.Start({})) {
        std::fprintf(stderr, "lumetrad_read_cost_bench: horix-sim did not start (set HORIX_SIM)\n");
        return 1;
    }
    const std::string socket = sim.Dir() + "/lumetrad.sock";
    const std::string config = sim.Dir() + "/lumetrad.toml";
    std::ofstream(config) << "boards = [0]\n";
    const pid_t daemon = lumetrad::harness::StartLumetrad({"--config", config, "--socket", socket});
    if (!lumetrad::harness::AwaitSocket(socket)) {
        std::fprintf(stderr, "lumetrad_read_cost_bench: lumetrad did not come up\n");
        return 1;
    }
    Opened direct = BoardModuleConnection::Open(0, 0);
    Opened via = DaemonModuleConnection::Open(socket, {false, 0, 0, ""}, BoardModuleConnection::Offered());
    if (!direct.connection || !via.connection) {
        std::fprintf(stderr, "lumetrad_read_cost_bench: %s%s\n", direct.problem.c_str(), via.problem.c_str());
        return 1;
    }
    if (!ReadEveryGroup(*direct.connection) || !ReadEveryGroup(*via.connection)) {
        std::fprintf(stderr, "lumetrad_read_cost_bench: a group could not be read\n");
        return 1;
    }
    // Taken in turns, so that both see the same machine.
    const int raw = lumetrad::harness::Connect(socket);
    auto polledLine = [](ReadId read) {
        return nlohmann::json{{"lumetrad", 1}, {"id", 1}, {"request", "read"},
                              {"module", {{"board", 0}, {"instance", 0}}}, {"read", lumetrad::ReadKey(read)}}
                   .dump() +
               "\n";
    };
    const std::string polledRead = polledLine(ReadId::Unit);
    std::vector<std::string> everyPolledRead;
    for (std::size_t i = 0; i < kReadCount; ++i) everyPolledRead.push_back(polledLine(static_cast<ReadId>(i)));
    std::vector<double> everyDirect, everyPolled;
    std::vector<double> readDirect, readVia, readPolled, showDirect, showVia;
    ModuleRecords records;
    for (int round = 0; round < 10; ++round) {
        readDirect.push_back(MedianMs(50, [&] { direct.connection->Read(ReadId::Unit, records); }));
        readVia.push_back(MedianMs(50, [&] { via.connection->Read(ReadId::Unit, records); }));
        readPolled.push_back(MedianMs(50, [&] { RoundTrip(raw, polledRead); }));
        showDirect.push_back(MedianMs(5, [&] { ReadEveryGroup(*direct.connection); }));
        showVia.push_back(MedianMs(5, [&] { ReadEveryGroup(*via.connection); }));
        everyDirect.push_back(MedianMs(5, [&] {
            for (std::size_t i = 0; i < kReadCount; ++i) direct.connection->Read(static_cast<ReadId>(i), records);
        }));
        everyPolled.push_back(MedianMs(5, [&] {
            for (const std::string& line : everyPolledRead) RoundTrip(raw, line);
        }));
    }
    direct.connection->Close();
    via.connection->Close();
    close(raw);
    lumetrad::harness::StopLumetrad(daemon);

    const double rd = bench::Median(readDirect), rv = bench::Median(readVia);
    const double sd = bench::Median(showDirect), sv = bench::Median(showVia);
    std::printf("read_direct_ms %.4f\n", rd);
    std::printf("read_lumetrad_ms %.4f\n", rv);
    std::printf("read_ratio %.2f (goal <= 1.2)\n", rv / rd);
    std::printf("read_last_poll_raw_ms %.4f (%.2f x direct)\n", bench::Median(readPolled), bench::Median(readPolled) / rd);
    std::printf("show_direct_ms %.3f\n", sd);
    std::printf("show_lumetrad_ms %.3f\n", sv);
    std::printf("show_ratio %.2f (goal <= 1.2)\n", sv / sd);
    const double ed = bench::Median(everyDirect), ep = bench::Median(everyPolled);
    std::printf("every_read_direct_ms %.3f\n", ed);
    std::printf("every_read_last_poll_raw_ms %.3f (%.2f x direct)\n", ep, ep / ed);
    return 0;
}
