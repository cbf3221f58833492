// SPDX-License-Identifier: MIT
// The event log file: lines appended with CR LF on every platform.
#include "event_log_file.h"

#include "safe_file.h"

namespace lumetra::ui {

std::optional<std::string> AppendLogLines(const std::string& path, const std::vector<std::string>& lines) {
    // The CR LF line ends are written as they are, never translated.
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    // The lines go in whole or not at all: the file is written anew beside the old one, the old
    // lines first, and renamed over it.
    const FileWrite w = AppendToFile(path, text);
    if (!w.Ok()) return w.reason;
    return std::nullopt;
}

}  // namespace lumetra::ui
