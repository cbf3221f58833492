// SPDX-License-Identifier: MIT
// /proc reading for the process_* metrics.
#include "process_stats.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace lumetra::exporter {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    if (!f) return {};
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

std::optional<double> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') return std::nullopt;
    return v;
}

}  // namespace

ProcessStats ReadProcessStats(const std::string& processDir, const std::string& systemStat) {
    ProcessStats out;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    const long page = ::sysconf(_SC_PAGESIZE);

    // The command name is in parentheses and may hold spaces and parentheses of its own: the
    // fields are counted from the last ')'; the one after it is the third (the state).
    const std::string stat = ReadAll(processDir + "/stat");
    std::optional<double> startTicks;
    if (const std::size_t close = stat.rfind(')'); close != std::string::npos) {
        std::istringstream rest(stat.substr(close + 1));
        std::vector<std::string> fields{"", ""};  // pid and name: fields[n - 1] is field n
        for (std::string f; rest >> f;) fields.push_back(f);
        const auto field = [&](std::size_t n) { return n <= fields.size() ? Number(fields[n - 1]) : std::nullopt; };
        const auto utime = field(14), stime = field(15);
        if (utime && stime && ticks > 0) out.cpuSeconds = (*utime + *stime) / static_cast<double>(ticks);
        startTicks = field(22);
        out.virtualBytes = field(23);
        if (const auto rss = field(24); rss && page > 0) out.residentBytes = *rss * static_cast<double>(page);
    }

    std::istringstream system(ReadAll(systemStat));
    for (std::string line; std::getline(system, line);) {
        if (line.rfind("btime ", 0) != 0) continue;
        if (const auto boot = Number(line.substr(6)); boot && startTicks && ticks > 0)
            out.startTimeSeconds = *boot + *startTicks / static_cast<double>(ticks);
    }

    std::istringstream limits(ReadAll(processDir + "/limits"));
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind("Max open files", 0) != 0) continue;
        std::istringstream values(line.substr(std::string("Max open files").size()));
        std::string soft;
        values >> soft;
        out.maxFds = Number(soft);  // "unlimited" leaves it absent
    }

    if (DIR* dir = ::opendir((processDir + "/fd").c_str())) {
        double count = 0;
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') ++count;
        ::closedir(dir);
        out.openFds = count;  // the one reading the directory among them, as other exporters count

    }
    return out;
}

}  // namespace lumetra::exporter
