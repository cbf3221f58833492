// SPDX-License-Identifier: MIT
// Command line checks.
#include "exporter_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <CLI/CLI.hpp>

namespace lumetra::exporter {
namespace {

// Turns the command line into filled options plus a verdict: run, or stop with an exit code and
// text. CLI11 does the parsing and reports help, version and errors as exceptions; the checks
// after it cover addresses, the interval and empty names. Each failed check returns at once, so
// only the first problem is reported.
constexpr const char* kProgram = "lumetra-exporter";

CommandLine UsageError(const std::string& what) {
    return {false, 2, std::string(kProgram) + ": " + what + "\nRun with --help for the options.\n"};
}

}  // namespace

std::string CheckListenAddress(const std::string& listen, const HostResolver& resolve) {
    return ParseListen(listen, nullptr, resolve);
}

bool ParseInterval(const std::string& text, std::chrono::milliseconds* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // reject good input.
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    // The end pointer rejects text without a number and trailing characters such as "1s". NaN
    // needs the finite test, because both range comparisons below are false for it.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(seconds)) return false;
    if (seconds < 0.01 || seconds > 3600) return false;
    *out = std::chrono::milliseconds(static_cast<long>(std::llround(seconds * 1000)));
    // The result is rounded to whole milliseconds, so "0.0126" gives 13; on failure the output is
    // left as it was.
    return true;
}

CommandLine ParseCommandLine(int argc, const char* const* argv, const std::string& version, ExporterOptions* opt) {
    // Kept as text so that ParseInterval decides what is valid; the value matches the default the
    // help states.
    std::string interval = "1";
    CLI::App app{"lumetra-exporter: every Horix board's PTP and clock state as Prometheus metrics"};
    app.set_version_flag("--version", std::string(kProgram) + " " + version);
    app.add_option("--listen", opt->listen,
                   "[HOST]:PORT to serve /metrics on: :PORT for every address, a host name for each of its "
                   "addresses, an IPv4 or [IPv6] address; repeatable (default 127.0.0.1:9586, none with --textfile)");
    app.add_option("--device-dir", opt->deviceDir,
                   "directory of the board endpoints (default $HORIX_DEVICE_DIR, else /run/horix)");
    app.add_option("--board", opt->boards, "board number to read; repeatable (default: every horixpciN found)")
        ->check(CLI::Range(0, 9999));
    app.add_option("--serial", opt->serialPort, "also read the PTP module on this serial port");
    app.add_flag("--accept-bad-checksum", opt->acceptBadChecksum,
                 "take serial replies whose checksum is wrong (a module known to send wrong ones)");
    app.add_flag("--direct", opt->direct,
                 "open the boards and the port itself, not through lumetrad (used when LUMETRA_SOCKET names its "
                 "socket or the default one serves the target)");
    app.add_option("--interval", interval, "seconds between two reads of a board (default 1)");
    app.add_option("--textfile", opt->textfile,
                   "also write the metrics to FILE after every interval, replacing it at once "
                   "(for node_exporter's textfile collector)");
    // The help and version exceptions derive from ParseError, so they must be caught before it or
    // they would end as usage errors with code 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {false, 0, app.help()};
    } catch (const CLI::CallForAllHelp&) {
        return {false, 0, app.help("", CLI::AppFormatMode::All)};
    } catch (const CLI::CallForVersion&) {
        return {false, 0, app.version() + "\n"};
    } catch (const CLI::ParseError& e) {
        return UsageError(e.what());
    }

    // The default has to be added before the loop below, which fills listenAddresses from this
    // list.
    if (opt->listen.empty() && !opt->textfile) opt->listen.push_back(kDefaultListen);
    for (const auto& listen : opt->listen)
        if (const std::string bad = ParseListen(listen, &opt->listenAddresses); !bad.empty())
            return UsageError("--listen: " + bad);
    if (!ParseInterval(interval, &opt->interval))
        return UsageError("--interval: expected seconds from 0.01 to 3600, got \"" + interval + "\"");
    // Tells an option given as an empty string from one not given at all, which is allowed.
    if (opt->textfile && opt->textfile->empty()) return UsageError("--textfile: expected a file name");
    if (opt->deviceDir && opt->deviceDir->empty()) return UsageError("--device-dir: expected a directory");
    return {true, 0, {}};
}

}  // namespace lumetra::exporter
