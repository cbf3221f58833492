// SPDX-License-Identifier: MIT
// Event latency through lumetrad: horix-sim's board 0 is made to lose and regain sync through
// its control socket at a random moment of lumetrad's poll cycle (1 s), and a client watching
// the board times each sync_state event from the command to the line's arrival. Prints
// lumetrad_event_latency_ms_median and _p99 beside the bound (the poll interval + 100 ms) and
// fails when the p99 is over it.
//   lumetrad_event_latency_bench [SAMPLES]   (default 40)
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "child_process.h"
#include "lumetrad_harness.h"
#include "sim_process.h"

using namespace lumetra::lumetrad::harness;
using nlohmann::json;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

constexpr double kIntervalSeconds = 1.0;

// The value below which `share` of the samples lie (nearest rank).
double Percentile(std::vector<double> v, double share) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::atoi(argv[1]) : 40;
    if (samples < 1) {
        std::fprintf(stderr, "usage: lumetrad_event_latency_bench [SAMPLES]\n");
        return 2;
    }
    lumetra::test::SimProcess sim;
    if (!sim.Start({})) {
        std::fprintf(stderr, "horix-sim did not start\n");
        return 1;
    }
    const std::string config = sim.Dir() + "/lumetrad.toml";
    const std::string socket = sim.Dir() + "/lumetrad.sock";
    std::ofstream(config) << "poll_interval = " << kIntervalSeconds << "\nboards = [0]\n";
    lumetra::test::ChildProcess daemon;
    if (!daemon.Start({LUMETRAD_PATH, "--config", config, "--socket", socket}, {}, sim.Dir() + "/lumetrad.log")) {
        std::fprintf(stderr, "lumetrad did not start\n");
        return 1;
    }
    int watcher = -1;
    for (int i = 0; i < 200 && watcher < 0; ++i) {
        watcher = Connect(socket);
        if (watcher < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int control = Connect(sim.Dir() + "/horix-sim.ctl");
    if (watcher < 0 || control < 0) {
        std::fprintf(stderr, "cannot reach lumetrad or the emulator's control socket\n%s", daemon.Log().c_str());
        return 1;
    }
    const json board = {{"board", 0}, {"instance", 0}};
    if (Ask(watcher, {{"request", "watch"}, {"module", board}, {"values", false}})["reply"] != "watch") {
        std::fprintf(stderr, "the watch was refused\n");
        return 1;
    }
    // Two polls: the board's states are known, so the next change is an event.
    std::this_thread::sleep_for(std::chrono::duration<double>(2.5 * kIntervalSeconds));

    std::mt19937 random(35);
    std::uniform_int_distribution<int> phase(0, static_cast<int>(kIntervalSeconds * 1000));
    std::vector<double> latencies;
    bool synchronised = true;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        synchronised = !synchronised;
        const auto sent = Steady::now();
        if (!SendAll(control, std::string("sync ") + (synchronised ? "on" : "off") + "\n") ||
            ReadLine(control).rfind("OK", 0) != 0) {
            std::fprintf(stderr, "the emulator refused the change\n");
            return 1;
        }
        for (;;) {
            const std::string line = ReadLine(watcher, std::chrono::seconds(10));
            if (line.empty()) {
                std::fprintf(stderr, "no event within 10 s\n");
                return 1;
            }
            const json e = json::parse(line, nullptr, false);
            if (e.value("event", "") == "sync_state" && e.value("after", !synchronised) == synchronised) break;
        }
        latencies.push_back(Ms(Steady::now() - sent).count());
    }
    close(watcher);
    close(control);

    const double bound = kIntervalSeconds * 1000 + 100;
    const double median = lumetra::bench::Median(latencies);
    const double p99 = Percentile(latencies, 0.99);
    std::printf("lumetrad_event_latency_ms_median %.1f\n", median);
    std::printf("lumetrad_event_latency_ms_p99 %.1f\n", p99);
    std::printf("lumetrad_event_latency_ms_bound %.1f (poll interval %.0f ms + 100 ms; %d samples)\n", bound,
                kIntervalSeconds * 1000, samples);
    if (p99 > bound) {
        std::printf("FAIL: p99 over the bound\n");
        return 1;
    }
    std::printf("ok: p99 within the bound\n");
    return 0;
}
