// SPDX-License-Identifier: MIT
// Device dir listing.
#include "board_discovery.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace lumetra::exporter {
namespace {

// Lists a directory, keeps entries whose names parse as a board number and that are sockets, and
// returns the numbers sorted. The name is checked first, so other entries cost no file status
// lookup.
constexpr std::string_view kPrefix = "horixpci";
constexpr int kMaxBoard = 9999;

bool BoardNumber(std::string_view name, int* number) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    const std::string_view digits = name.substr(kPrefix.size());
    // Refusing leading zeros gives each number one spelling: "horixpci0" passes, "horixpci07" does
    // not. Four digits at most also keep the sum below from overflowing.
    if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits[0] == '0')) return false;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > kMaxBoard) return false;
    *number = n;
    return true;
}

}  // namespace

std::vector<int> FindBoards(const std::string& deviceDir, bool* dirOk) {
    std::vector<int> boards;
    std::error_code ec;
    std::filesystem::directory_iterator it(deviceDir, ec), end;
    if (dirOk != nullptr) *dirOk = !ec;
    for (; !ec && it != end; it.increment(ec)) {
        int n = 0;
        if (!BoardNumber(it->path().filename().string(), &n)) continue;
        // Only a socket (or a link to one) is a board endpoint; a stray file is not a board.
        std::error_code statError;
        if (std::filesystem::is_socket(it->path(), statError)) boards.push_back(n);
    }
    // An error in mid-listing ends the loop; boards found so far are still returned, with the flag
    // cleared.
    if (ec && dirOk != nullptr) *dirOk = false;
    std::sort(boards.begin(), boards.end());
    return boards;
}

std::string DefaultDeviceDir() {
    const char* dir = std::getenv("HORIX_DEVICE_DIR");
    return dir != nullptr && *dir != '\0' ? dir : "/run/horix";
}

}  // namespace lumetra::exporter
