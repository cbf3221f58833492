// SPDX-License-Identifier: MIT
// What another process has used, from /proc: its CPU time and its resident memory.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace lumetra::bench {

// User plus system CPU time of `pid`, in seconds.
inline double CpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status in MB: "VmRSS" (resident now), "VmHWM" (its peak); -1 without it.
inline double StatusMb(pid_t pid, const std::string& key = "VmRSS") {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (f >> word) {
        if (word == key + ":") {
            double kb = 0;
            f >> kb;
            return kb / 1024.0;
        }
        std::getline(f, word);
    }
    return -1;
}

}  // namespace lumetra::bench
