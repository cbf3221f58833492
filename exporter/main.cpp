// SPDX-License-Identifier: MIT
// lumetra-exporter: serves every Horix board's PTP and clock state as Prometheus metrics.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <prometheus/text_serializer.h>
#include <sys/resource.h>
#include <unistd.h>

#include "board_discovery.h"
#include "exporter_options.h"
#include "http_server.h"
#include "lumetra_version.h"
#include "metrics_collector.h"
#include "module_channel.h"
#include "textfile_writer.h"

using namespace lumetra::exporter;

namespace {

constexpr const char* kVersion = LUMETRA_VERSION;

// Idle HTTP clients each hold a descriptor: take every descriptor the system allows.
unsigned long RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

}  // namespace

int main(int argc, char** argv) {
    ExporterOptions opt;
    const CommandLine command = ParseCommandLine(argc, argv, kVersion, &opt);
    if (!command.run) {
        std::fputs(command.text.c_str(), command.exitCode == 0 ? stdout : stderr);
        return command.exitCode;
    }
    // The library reads the device dir at each open: set it before any poller starts.
    if (opt.deviceDir) ::setenv("HORIX_DEVICE_DIR", opt.deviceDir->c_str(), 1);
    const std::string deviceDir = DefaultDeviceDir();
    // A module known to send wrong checksums is taken as it is only when asked for.
    if (opt.acceptBadChecksum) lumetra::AcceptBadChecksumsByDefault(true);

    // Signals are taken by the main thread alone; a closed scrape connection is no signal.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TargetSet targets(opt.interval, {}, opt.direct);
    auto collector = std::make_shared<MetricsCollector>(targets, kVersion);
    auto render = [collector] { return prometheus::TextSerializer().Serialize(collector->Collect()); };

    std::unique_ptr<HttpServer> server;
    if (!opt.listenAddresses.empty()) {
        const HttpLimits limits = LimitsForOpenFiles(RaiseOpenFileLimit(), opt.listenAddresses.size());
        std::string error;
        server = HttpServer::Start(opt.listenAddresses, render, limits, &error);
        if (!server) {
            std::fprintf(stderr, "lumetra-exporter: cannot listen on %s\n", error.c_str());
            return 1;
        }
        for (const auto& bound : server->Bound())
            std::printf("lumetra-exporter: listening on http://%s/metrics\n", bound.c_str());
    }
    if (opt.textfile) std::printf("lumetra-exporter: writing %s after every interval\n", opt.textfile->c_str());
    std::fflush(stdout);

    const bool discover = opt.boards.empty();
    for (int b : opt.boards) targets.AddBoard(b);
    if (opt.serialPort) targets.AddSerial(*opt.serialPort);

    const auto intervalNs = std::chrono::duration_cast<std::chrono::nanoseconds>(opt.interval).count();
    const timespec wait{static_cast<time_t>(intervalNs / 1000000000), static_cast<long>(intervalNs % 1000000000)};
    bool textfileFailing = false;
    lumetra::FileIdentity textfileWritten;
    for (;;) {
        // Boards that appear in the device dir join; those that go stay, shown down.
        bool dirOk = false;
        const std::vector<int> found = FindBoards(deviceDir, &dirOk);
        targets.SetDiscovery(static_cast<int>(found.size()), dirOk);
        if (discover)
            for (int b : found) targets.AddBoard(b);
        const int sig = sigtimedwait(&stopSignals, nullptr, &wait);
        if (sig == SIGINT || sig == SIGTERM) break;
        if (opt.textfile) {
            std::string error;
            const bool ok = WriteFileAtomically(*opt.textfile, render(), &error, &textfileWritten);
            // Said once when writing starts failing and once when it works again.
            if (!ok && !textfileFailing) std::fprintf(stderr, "lumetra-exporter: %s\n", error.c_str());
            if (ok && textfileFailing) std::fprintf(stderr, "lumetra-exporter: writing %s again\n", opt.textfile->c_str());
            textfileFailing = !ok;
        }
    }
    server.reset();
    targets.StopAll();
    // Values of a stopped exporter would look current to the collector: take them away, but
    // only the file this exporter wrote (not what someone put at the path since).
    if (opt.textfile) RemoveTextfile(*opt.textfile, textfileWritten);
    return 0;
}
