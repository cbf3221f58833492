// SPDX-License-Identifier: MIT
// A full `show` against horix-sim: over the serial line with pacing on, and over the board.
// Prints serial_show_ms, serial_show_wire_ms (the wire time of the bytes sent and received) and
// board_show_ms; the goal is serial_show_ms <= 1.3 x serial_show_wire_ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "group_reader.h"
#include "board_module_connection.h"
#include "module_channel.h"
#include "serial_module_connection.h"
#include "notifier.h"
#include "sim_process.h"

using lumetra::ModuleChannel;
using lumetra::SerialLink;

using namespace lumetra;

namespace {

// The real link, counting every byte that crosses the line.
class CountingLink : public SerialLink {
public:
    int Write(const void* bytes, int count) override {
        const int n = SerialLink::Write(bytes, count);
        sent += n;
        return n;
    }
    int Read(void* dest, int max) override {
        const int n = SerialLink::Read(dest, max);
        received += n;
        return n;
    }
    long sent = 0, received = 0;
};

// What `show` does: read every group and turn it into its lines.
std::size_t ShowOnce(ModuleConnection& t) {
    std::size_t chars = 0;
    for (const auto& g : AllGroups()) {
        GroupValues v = ReadGroup(t, g);
        for (std::size_t i = 0; i < g.fields.size(); ++i)
            chars += std::string(g.fields[i].label).size() + v.texts[i].size() + 2;
    }
    return chars;
}

template <class F>
double TimeMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    test::SimProcess sim;
    if (!sim.Start({"--serial"})) {
        std::fprintf(stderr, "show_bench: horix-sim did not start (set HORIX_SIM)\n");
        return 1;
    }
    RecordingNotifier notices;
    auto channel = std::make_unique<ModuleChannel>(notices);
    channel->Init();
    auto owned = std::make_unique<CountingLink>();
    CountingLink* link = owned.get();
    if (!link->Open(sim.SerialPath())) return 1;
    channel->AdoptLink(std::move(owned));
    SerialModuleConnection serial(std::move(channel), sim.SerialPath());

    ShowOnce(serial);  // warm up
    std::vector<double> serialMs, wireMs;
    for (int i = 0; i < 10; ++i) {
        const long before = link->sent + link->received;
        serialMs.push_back(TimeMs([&] { ShowOnce(serial); }));
        // The wire time of every byte that crossed the line during the show, requests and
        // replies (and any time report) alike: the emulator paces both directions, so this is
        // the floor a real 115200 8N1 line puts under the show. Ten bit times a byte.
        wireMs.push_back(static_cast<double>(link->sent + link->received - before) * 10.0 / 115200.0 * 1000.0);
    }

    Opened board = BoardModuleConnection::Open(0, 0);
    if (!board.connection) return 1;
    ShowOnce(*board.connection);
    std::vector<double> boardMs;
    for (int i = 0; i < 20; ++i) boardMs.push_back(TimeMs([&] { ShowOnce(*board.connection); }));

    std::printf("serial_show_ms %.2f\n", bench::Median(serialMs));
    std::printf("serial_show_wire_ms %.2f\n", bench::Median(wireMs));
    std::printf("board_show_ms %.3f\n", bench::Median(boardMs));
    return 0;
}
