// SPDX-License-Identifier: MIT
// lumetra-exporter reading 16 boards of horix-sim at a 1 s interval. Prints exporter_scrape_ms
// (median of one GET /metrics), exporter_rss_mb (resident set after the run),
// exporter_cpu_pct (share of one core over the measured span, scrapes included) and
// exporter_scrape_ms_under_idle_clients (median GET /metrics while 500 clients hold connections
// open, half of them silent and half with an unfinished request line), and
// exporter_scrape_max_ms_under_slow_clients (the slowest GET /metrics while 1,000 clients from
// 127.0.0.2 to 127.0.0.5 send their request a byte every 4 s, each one cut connecting again at
// once); it fails when that scrape takes a second or more.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench_stats.h"
#include "child_process.h"
#include "loopback.h"
#include "sim_process.h"

using namespace lumetra::test;

namespace {

constexpr int kBoards = 16;
constexpr int kSeconds = 30;

// utime + stime of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string v;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> v; ++i)
        if (i == 14 || i == 15) ticks += std::stod(v);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double RssMb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

pid_t PidOf(const std::string& log) {
    std::smatch m;
    const std::regex pidLine("pid ([0-9]+)");
    return std::regex_search(log, m, pidLine) ? std::stoi(m[1]) : 0;
}

constexpr int kIdleClients = 500;
constexpr int kIdleScrapes = 20;
constexpr int kSlowClients = 1000;
constexpr int kSlowSources = 4;  // 127.0.0.2 ..
constexpr int kSlowSeconds = 20;

// A connection from 127.0.0.`source` to the exporter, non-blocking; -1 when refused.
int SlowConnection(int port, int source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000000u | static_cast<std::uint32_t>(source));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Keeps kSlowClients connections open, each sending one byte of a request every 4 s (the
// sending spread over the 4 s) and connecting again when the exporter cut it.
class SlowCrowd {
public:
    explicit SlowCrowd(int port) : port_(port), thread_([this] { Run(); }) {}
    ~SlowCrowd() {
        stop_ = true;
        thread_.join();
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    int Reconnects() const { return reconnects_; }

private:
    void Run() {
        const std::string request = "GET /metrics HTTP/1.1\r\nHost: slow\r\nX-Pad: " + std::string(4096, 'x');
        fds_.assign(kSlowClients, -1);
        std::vector<std::size_t> sent(kSlowClients, 0);
        const auto tick = std::chrono::milliseconds(40);  // 100 ticks in 4 s
        for (long n = 0; !stop_; ++n) {
            for (int i = 0; i < kSlowClients; ++i) {
                int& fd = fds_[i];
                char buf[256];
                if (fd >= 0 && ::recv(fd, buf, sizeof buf, 0) == 0) {  // cut by the exporter
                    ::close(fd);
                    fd = -1;
                    ++reconnects_;
                }
                if (fd < 0) {
                    fd = SlowConnection(port_, 2 + i % kSlowSources);
                    sent[i] = 0;
                }
                if (fd >= 0 && n % 100 == i % 100 && sent[i] < request.size() &&
                    ::send(fd, &request[sent[i]], 1, MSG_NOSIGNAL) == 1)
                    ++sent[i];
            }
            std::this_thread::sleep_for(tick);
        }
    }

    int port_;
    std::atomic<bool> stop_{false};
    std::atomic<int> reconnects_{0};
    std::vector<int> fds_;
    std::thread thread_;
};

}  // namespace

int main() {
    // The slow clients take a descriptor each.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    SimProcess sim;
    if (!sim.Start({"--boards", std::to_string(kBoards)})) {
        std::fprintf(stderr, "exporter_bench: horix-sim did not start (set HORIX_SIM)\n");
        return 1;
    }
    // The shell prints the exporter's pid, then becomes the exporter.
    const std::string log = sim.Dir() + "/exporter.log";
    ChildProcess exporter;
    if (!exporter.Start({"/bin/sh", "-c", "echo pid $$; exec \"$0\" --listen 127.0.0.1:0 --device-dir \"$1\" --interval 1",
                         EXPORTER_PATH, sim.Dir()},
                        {}, log)) {
        return 1;
    }
    int port = 0;
    pid_t pid = 0;
    const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/metrics");
    for (int i = 0; i < 100 && port == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string text = exporter.Log();
        std::smatch m;
        if (std::regex_search(text, m, listening)) port = std::stoi(m[1]);
        pid = PidOf(text);
    }
    if (port == 0 || pid == 0) {
        std::fprintf(stderr, "exporter_bench: the exporter did not start:\n%s\n", exporter.Log().c_str());
        return 1;
    }
    // Every board read at least once before measuring.
    std::string body;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (HttpGet(port, "/metrics", &body) && body.find("horix_up{board=\"15\"} 1") != std::string::npos) break;
    }
    if (body.find("horix_up{board=\"15\"} 1") == std::string::npos) {
        std::fprintf(stderr, "exporter_bench: not every board came up\n");
        return 1;
    }

    // One scrape a second, as a Prometheus server would, over the measured span.
    std::vector<double> scrapeMs;
    const double cpuBefore = CpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSeconds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!HttpGet(port, "/metrics", &body)) return 1;
        scrapeMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_until(start + std::chrono::seconds(i + 1));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds(pid) - cpuBefore;

    // Hostile clients: connections held open while scrapes go on, well inside the exporter's
    // 10 s idle time-out.
    std::vector<int> idle;
    for (int i = 0; i < kIdleClients; ++i) {
        const int fd = IdleConnection(port, i % 2 == 1);
        if (fd < 0) {
            std::fprintf(stderr, "exporter_bench: idle connection %d refused\n", i);
            return 1;
        }
        idle.push_back(fd);
    }
    std::vector<double> idleMs;
    for (int i = 0; i < kIdleScrapes; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!HttpGet(port, "/metrics", &body, 5)) {
            std::fprintf(stderr, "exporter_bench: no answer under %d idle clients\n", kIdleClients);
            return 1;
        }
        idleMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : idle) ::close(fd);

    // Slow clients from several addresses: every scrape still answers within a second.
    std::vector<double> slowMs;
    int reconnects = 0;
    {
        SlowCrowd crowd(port);
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the crowd connected
        const auto slowStart = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - slowStart < std::chrono::seconds(kSlowSeconds)) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!HttpGet(port, "/metrics", &body, 5)) {
                std::fprintf(stderr, "exporter_bench: no answer under %d slow clients\n", kSlowClients);
                return 1;
            }
            slowMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        reconnects = crowd.Reconnects();
    }
    const double slowMax = *std::max_element(slowMs.begin(), slowMs.end());

    std::printf("exporter_scrape_ms %.3f\n", lumetra::bench::Median(scrapeMs));
    std::printf("exporter_scrape_ms_under_idle_clients %.3f\n", lumetra::bench::Median(idleMs));
    std::printf("exporter_scrape_max_ms_under_slow_clients %.3f\n", slowMax);
    std::printf("exporter_slow_clients_cut %d\n", reconnects);
    std::printf("exporter_rss_mb %.1f\n", RssMb(pid));
    std::printf("exporter_cpu_pct %.2f\n", 100.0 * cpu / wall);
    if (slowMax >= 1000) {
        std::fprintf(stderr, "exporter_bench: a scrape under %d slow clients took %.0f ms\n", kSlowClients, slowMax);
        return 1;
    }
    return 0;
}
