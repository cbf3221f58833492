// SPDX-License-Identifier: MIT
// 100 clients on 4 emulated boards, lumetrad polling each at its default 1 s interval: each
// client asks once a second for one of its board's groups from the last poll (a watching client
// gets no more than that). Prints lumetrad's share of one core over 20 s from /proc/PID/stat
// (goal < 2 %) and its resident memory, VmRSS (goal < 30 MB).
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "daemon_protocol.h"
#include "lumetrad_harness.h"
#include "process_usage.h"
#include "sim_process.h"

using namespace lumetra;
using namespace lumetra::lumetrad::harness;

namespace {

constexpr int kClients = 100;
constexpr int kBoards = 4;
constexpr auto kMeasured = std::chrono::seconds(20);

struct Client {
    int fd = -1;
    int board = 0;
    std::string pending;
    int awaited = 0;
};

// Reads whatever the clients have been sent until each has its replies or `until` passes;
// the count of replies that carried an outcome, and of those that did not.
void Collect(std::vector<Client>& clients, std::chrono::steady_clock::time_point until, long& good, long& bad) {
    std::vector<pollfd> fds(clients.size());
    for (;;) {
        int waiting = 0;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            fds[i] = {clients[i].fd, static_cast<short>(clients[i].awaited > 0 ? POLLIN : 0), 0};
            waiting += clients[i].awaited;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
        if (waiting == 0 || left <= 0 || poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) return;
        char buffer[65536];
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const ssize_t n = read(clients[i].fd, buffer, sizeof buffer);
            if (n <= 0) continue;
            Client& c = clients[i];
            c.pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = c.pending.find('\n')) != std::string::npos; c.pending.erase(0, end + 1)) {
                (c.pending.find("\"outcome\"") < end ? good : bad)++;
                --c.awaited;
            }
        }
    }
}

}  // namespace

int main() {
    test::SimProcess sim;
    if (!sim.Start({"--boards", std::to_string(kBoards)})) {
        std::fprintf(stderr, "lumetrad_many_clients_bench: horix-sim did not start (set HORIX_SIM)\n");
        return 1;
    }
    // No configuration: every board of the device dir, polled every second.
    const std::string socket = sim.Dir() + "/lumetrad.sock";
    const pid_t daemon = StartLumetrad({"--socket", socket});
    if (!AwaitSocket(socket)) {
        std::fprintf(stderr, "lumetrad_many_clients_bench: lumetrad did not come up\n");
        return 1;
    }
    std::vector<Client> clients(kClients);
    for (int i = 0; i < kClients; ++i) {
        clients[i].fd = Connect(socket);
        clients[i].board = i % kBoards;
        if (clients[i].fd < 0 || Ask(clients[i].fd, {{"request", "hello"}})["reply"] != "hello") {
            std::fprintf(stderr, "lumetrad_many_clients_bench: client %d was not served\n", i);
            return 1;
        }
    }

    long good = 0, bad = 0;
    double cpuStart = 0;
    auto measuredFrom = Steady::now();
    const auto warmUp = std::chrono::seconds(3);
    const auto start = Steady::now();
    for (int second = 0; Steady::now() - start < warmUp + kMeasured; ++second) {
        if (second == static_cast<int>(warmUp.count())) {
            cpuStart = bench::CpuSeconds(daemon);
            measuredFrom = Steady::now();
            good = bad = 0;
        }
        for (Client& c : clients) {
            const auto read = static_cast<ReadId>((second + c.board) % static_cast<int>(kReadCount));
            const std::string line = nlohmann::json{{"lumetrad", 1}, {"id", second}, {"request", "read"},
                                                    {"module", {{"board", c.board}, {"instance", 0}}},
                                                    {"read", lumetrad::ReadKey(read)}}
                                         .dump() +
                                     "\n";
            if (SendAll(c.fd, line)) ++c.awaited;
        }
        Collect(clients, start + std::chrono::seconds(second + 1), good, bad);
        const auto next = start + std::chrono::seconds(second + 1);
        while (Steady::now() < next) {
            pollfd none{-1, 0, 0};
            poll(&none, 0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - Steady::now()).count()) + 1);
        }
    }
    const double wall = std::chrono::duration<double>(Steady::now() - measuredFrom).count();
    const double cpu = bench::CpuSeconds(daemon) - cpuStart;
    const double rssMb = bench::StatusMb(daemon), peakMb = bench::StatusMb(daemon, "VmHWM");
    for (Client& c : clients) close(c.fd);
    StopLumetrad(daemon);

    std::printf("clients %d, boards %d, measured %.1f s, replies %ld (without an outcome: %ld)\n", kClients, kBoards,
                wall, good, bad);
    std::printf("lumetrad_cpu_percent %.2f (goal < 2)\n", 100.0 * cpu / wall);
    std::printf("lumetrad_rss_mb %.1f (peak %.1f; goal < 30)\n", rssMb, peakMb);
    return bad == 0 && good > 0 ? 0 : 1;
}
