// lumetra-exporter: serves every Horix board's PTP and clock state as Prometheus metrics.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <prometheus/exposer.h>

#include "board_discovery.h"
#include "lumetra_version.h"
#include "exporter_options.h"
#include "metrics_collector.h"

using namespace lumetra::exporter;

namespace {

constexpr const char* kVersion = LUMETRA_VERSION;

// The address civetweb reports a bound port on.
std::string WithPort(const std::string& listen, int port) {
    return listen.substr(0, listen.rfind(':') + 1) + std::to_string(port);
}

}  // namespace

int main(int argc, char** argv) {
    ExporterOptions opt;
    std::string interval = "1";
    CLI::App app{"lumetra-exporter: every Horix board's PTP and clock state as Prometheus metrics"};
    app.set_version_flag("--version", std::string("lumetra-exporter ") + kVersion);
    app.add_option("--listen", opt.listen, "ADDRESS:PORT to serve /metrics on (default 127.0.0.1:9586)");
    app.add_option("--device-dir", opt.deviceDir,
                   "directory of the board endpoints (default $HORIX_DEVICE_DIR, else /run/horix)");
    app.add_option("--board", opt.boards, "board number to read; repeatable (default: every horixpciN found)")
        ->check(CLI::Range(0, 9999));
    app.add_option("--serial", opt.serialPort, "also read the PTP module on this serial port");
    app.add_option("--interval", interval, "seconds between two reads of a board (default 1)");
    CLI11_PARSE(app, argc, argv);

    if (const std::string bad = CheckListenAddress(opt.listen); !bad.empty()) {
        std::fprintf(stderr, "lumetra-exporter: --listen: %s\n", bad.c_str());
        return 2;
    }
    if (!ParseInterval(interval, &opt.interval)) {
        std::fprintf(stderr, "lumetra-exporter: --interval: expected seconds from 0.01 to 3600, got \"%s\"\n",
                     interval.c_str());
        return 2;
    }
    // The library reads the device dir at each open: set it before any poller starts.
    if (opt.deviceDir) ::setenv("HORIX_DEVICE_DIR", opt.deviceDir->c_str(), 1);
    const std::string deviceDir = DefaultDeviceDir();

    // Signals are taken by the main thread alone; a closed scrape connection is no signal.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TargetSet targets(opt.interval);
    auto collector = std::make_shared<MetricsCollector>(targets, kVersion);
    std::unique_ptr<prometheus::Exposer> exposer;
    try {
        exposer = std::make_unique<prometheus::Exposer>(opt.listen, 2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumetra-exporter: cannot listen on %s: %s\n", opt.listen.c_str(), e.what());
        return 1;
    }
    exposer->RegisterCollectable(collector);
    const auto ports = exposer->GetListeningPorts();
    std::printf("lumetra-exporter: listening on http://%s/metrics\n",
                WithPort(opt.listen, ports.empty() ? 0 : ports.front()).c_str());
    std::fflush(stdout);

    const bool discover = opt.boards.empty();
    for (int b : opt.boards) targets.AddBoard(b);
    if (opt.serialPort) targets.AddSerial(*opt.serialPort);

    const auto intervalNs = std::chrono::duration_cast<std::chrono::nanoseconds>(opt.interval).count();
    const timespec wait{static_cast<time_t>(intervalNs / 1000000000), static_cast<long>(intervalNs % 1000000000)};
    for (;;) {
        // Boards that appear in the device dir join; those that go stay, shown down.
        if (discover)
            for (int b : FindBoards(deviceDir)) targets.AddBoard(b);
        const int sig = sigtimedwait(&stopSignals, nullptr, &wait);
        if (sig == SIGINT || sig == SIGTERM) break;
    }
    exposer.reset();
    return 0;
}
