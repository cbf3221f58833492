// SPDX-License-Identifier: MIT
// Measures lumetra in board mode against horix-sim: the time from process start until the main
// window is shown (median of 5), the CPU share over 10 s of refreshes every second, and the
// resident memory after that. Three lines on the offscreen platform, and three more on X11 when
// DISPLAY names a display (run it under xvfb-run for a virtual one).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "process_usage.h"
#include "sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
};

Child Spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Reads the child's output until `marker` appears or `limit` passes.
bool WaitFor(const Child& c, const std::string& marker, std::chrono::seconds limit) {
    std::string seen;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        pollfd p{c.out, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(c.out, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find(marker) != std::string::npos) return true;
    }
    return false;
}

void Stop(Child& c) {
    if (c.pid > 0) {
        ::kill(c.pid, SIGTERM);
        ::waitpid(c.pid, nullptr, 0);
    }
    if (c.out >= 0) ::close(c.out);
    c = {};
}

// One round on `platform`: start time, idle CPU and memory. False when the program failed.
bool Measure(const char* platform) {
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        Child gui = Spawn({LUMETRA_PATH, "--board", "0", "--exit-when-shown"});
        const bool shown = WaitFor(gui, "main window shown", std::chrono::seconds(30));
        const auto t1 = Clock::now();
        Stop(gui);
        if (!shown) {
            std::fprintf(stderr, "lumetra did not show its window on %s\n", platform);
            return false;
        }
        starts.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }

    // Idle: let the window come up and refresh a first time, then watch 10 s of refreshes.
    Child gui = Spawn({LUMETRA_PATH, "--board", "0"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double cpu0 = lumetra::bench::CpuSeconds(gui.pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu1 = lumetra::bench::CpuSeconds(gui.pid);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rss = lumetra::bench::StatusMb(gui.pid);
    Stop(gui);

    std::printf("gui_start_ms %.1f (%s)\n", lumetra::bench::Median(starts), platform);
    std::printf("gui_idle_cpu_pct %.2f (%s)\n", 100.0 * (cpu1 - cpu0) / wall, platform);
    std::printf("gui_rss_mb %.1f (%s)\n", rss, platform);
    return true;
}

}  // namespace

int main() {
    lumetra::test::SimProcess sim;  // also sets HORIX_DEVICE_DIR for the program
    if (!sim.Start({})) {
        std::fprintf(stderr, "horix-sim did not start\n");
        return 1;
    }
    if (!Measure("offscreen")) return 1;
    // With an X display (a virtual one from xvfb-run will do) the figures include painting.
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0' && !Measure("xcb")) return 1;
    return 0;
}
