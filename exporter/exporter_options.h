// The exporter's command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lumetra::exporter {

struct ExporterOptions {
    std::string listen = "127.0.0.1:9586";
    std::optional<std::string> deviceDir;
    std::vector<int> boards;  // empty: every board endpoint found in the device dir
    std::optional<std::string> serialPort;
    std::chrono::milliseconds interval{1000};
};

// Checks ADDR:PORT (an IPv4 address, or an IPv6 one in brackets; port 0 to 65535, 0 takes
// a free one). Returns an empty text when it is good, else what is wrong.
std::string CheckListenAddress(const std::string& listen);

// Seconds as a number ("1", "0.5"), from 0.01 to 3600. False for anything else.
bool ParseInterval(const std::string& text, std::chrono::milliseconds* out);

}  // namespace lumetra::exporter
