// SPDX-License-Identifier: MIT
// Times a GET of the Ethernet interface over a pseudo-terminal against a responder paced like a
// 115200 baud 8N1 line, and prints the median beside the bytes' own wire time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "line_framing.h"
#include "module_channel.h"
#include "notifier.h"
#include "pty_pair.h"

#include "bench_stats.h"

using lumetra::ModuleChannel;

namespace {

using SteadyClock = std::chrono::steady_clock;
// One byte of 8N1 is 10 bits: 86.8 microseconds at 115200 baud.
constexpr std::chrono::nanoseconds kByteTime{86806};
constexpr int kGets = 50;

const std::string kRequest = lumetra::FrameLine("ethernet_itf,GET");
const std::string kReply =
    lumetra::FrameLine("ethernet_itf,REP,N,192.168.001.010,255.255.255.000,192.168.001.001,192.168.001.010");

void WaitUntil(SteadyClock::time_point t) {
    // Spin: sleeping would add the scheduler's slack to every byte.
    while (SteadyClock::now() < t) {
    }
}

// The module: takes in the request as the line would deliver it, then sends the reply one byte
// per byte time.
void Respond(const PtyPair& pty, std::atomic<bool>& stop) {
    std::string pending;
    char buf[256];
    SteadyClock::time_point firstByte{};
    while (!stop) {
        pollfd p{pty.Master(), POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
        const ssize_t n = ::read(pty.Master(), buf, sizeof buf);
        if (n <= 0) continue;
        if (pending.empty()) firstByte = SteadyClock::now();
        pending.append(buf, static_cast<std::size_t>(n));
        const std::size_t end = pending.find("\r\n");
        if (end == std::string::npos) continue;
        const std::size_t requestBytes = end + 2;
        pending.clear();
        auto t = firstByte + static_cast<long>(requestBytes) * kByteTime;
        for (char c : kReply) {
            t += kByteTime;
            WaitUntil(t);
            if (::write(pty.Master(), &c, 1) != 1) return;
        }
    }
}

}  // namespace

int main() {
    PtyPair pty;
    lumetra::StderrNotifier notifier;
    ModuleChannel channel(lumetra::SystemClock(), notifier);
    channel.SetPortName(pty.SlavePath());
    if (!channel.OpenLink()) return 1;

    std::atomic<bool> stop{false};
    std::thread responder(Respond, std::cref(pty), std::ref(stop));

    std::vector<double> ms;
    HORIX_PTR_EthernetItfObj eth{};
    for (int i = 0; i < kGets + 1; ++i) {
        const auto start = SteadyClock::now();
        const int rc = channel.GetEthernetItf(&eth);
        const double took = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        if (rc != 0) {
            std::fprintf(stderr, "GET %d got no reply\n", i);
            stop = true;
            responder.join();
            return 1;
        }
        if (i > 0) ms.push_back(took);  // the first one warms up
    }
    stop = true;
    responder.join();

    const double median = lumetra::bench::Median(ms);
    const double wire = std::chrono::duration<double, std::milli>(
                            static_cast<long>(kRequest.size() + kReply.size()) * kByteTime)
                            .count();
    std::printf("serial_get_ms %.3f\n", median);
    std::printf("serial_wire_ms %.3f\n", wire);
    return 0;
}
