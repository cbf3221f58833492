// SPDX-License-Identifier: MIT
// The exporter's command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "listen_address.h"

namespace lumetra::exporter {

inline constexpr const char* kDefaultListen = "127.0.0.1:9586";

struct ExporterOptions {
    // Where /metrics is served. Empty after parsing only with --textfile and no --listen.
    std::vector<std::string> listen;
    std::vector<ListenAddress> listenAddresses;  // `listen`, parsed
    std::optional<std::string> deviceDir;
    std::vector<int> boards;  // empty: every board endpoint found in the device dir
    std::optional<std::string> serialPort;
    bool acceptBadChecksum = false;  // take serial replies whose checksum is wrong
    bool direct = false;             // open every target itself, not through lumetrad
    std::optional<std::string> textfile;  // also written after every interval
    std::chrono::milliseconds interval{1000};
};

// What the command line asks for: run with the options, or end at once with `exitCode` after
// printing `text` (help and version on standard output with 0; a usage error on standard error
// with 2, one line naming the option and what is wrong, then where help is).
struct CommandLine {
    bool run = false;
    int exitCode = 0;
    std::string text;
};
CommandLine ParseCommandLine(int argc, const char* const* argv, const std::string& version, ExporterOptions* opt);

// Checks a --listen ([HOST]:PORT, see ParseListen). Returns an empty text when it is good, else
// what is wrong.
std::string CheckListenAddress(const std::string& listen, const HostResolver& resolve = ResolveHost);

// Seconds as a number ("1", "0.5"), from 0.01 to 3600. False for anything else.
bool ParseInterval(const std::string& text, std::chrono::milliseconds* out);

}  // namespace lumetra::exporter
