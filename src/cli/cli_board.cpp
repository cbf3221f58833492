// Board commands of lumetractl, over the same board view as the desktop viewer.
#include "cli_board.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "board_view.h"
#include "group_reader.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

std::atomic<bool> stopRequested{false};

void OnStop(int) { stopRequested = true; }

bool NeedBoard(const Connection& c, const char* what) {
    if (!c.Serial()) return true;
    std::fprintf(stderr, "lumetractl: %s needs a board connection (--board)\n", what);
    return false;
}

void PrintRefs(const Connection& c) {
    std::vector<std::string> lines;
    if (!ReadRefTableLines(c.Target(), lines)) {
        std::fprintf(stderr, "lumetractl: HORIX_RS_getTable failed\n");
        return;
    }
    std::puts("Current Working Table :");
    for (const auto& l : lines) std::puts(TerminalSafe(l).c_str());
}

}  // namespace

void InstallStopHandlers() {
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
}

int BoardStatus(const Connection& c, bool json) {
    const BoardStatusTexts s = ReadBoardStatus(c.Target());
    const VersionTexts v = ReadVersions(c.Target());
    const std::pair<const char*, const std::string*> rows[] = {
        {"Year :", &s.year},          {"Day of Year :", &s.dayOfYear},
        {"Time :", &s.time},          {"Millisecond :", &s.millisecond},
        {"Microsecond :", &s.microsecond}, {"TimeScale :", &s.timeScale},
        {"Time Ref :", &s.timeRef},   {"PPS Ref :", &s.ppsRef},
        {"Synchronized :", &s.sync},  {"Holdover :", &s.holdover},
        {"FreeRun :", &s.freeRun},    {"PTP :", &s.ptpMode},
        {"Firmware Version :", &v.firmware}, {"FPGA Version :", &v.fpga},
    };
    const char* keys[] = {"year", "day_of_year", "time", "millisecond", "microsecond",
                          "time_scale", "time_ref", "pps_ref", "synchronized", "holdover",
                          "free_run", "ptp_mode", "firmware_version", "fpga_version"};
    bool failed = false;
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    std::size_t i = 0;
    for (const auto& [label, value] : rows) {
        failed = failed || *value == "ERR";
        if (json)
            doc[keys[i]] = *value;
        else
            std::printf("%20s %s\n", label, TerminalSafe(*value).c_str());
        ++i;
    }
    if (json) std::printf("%s\n", doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    if (failed) std::fprintf(stderr, "lumetractl: some board reads failed (shown as ERR)\n");
    return failed ? 1 : 0;
}

int BoardEvents(const Connection& c, bool follow, Clock& clock) {
    if (!NeedBoard(c, "board events")) return 1;
    // An empty baseline makes the first tick report the latest event of every kind.
    EventWatcher watcher;
    for (const auto& line : watcher.Tick(c.Target())) std::puts(TerminalSafe(line).c_str());
    std::fflush(stdout);
    if (!follow) return 0;
    InstallStopHandlers();
    while (!stopRequested) {
        for (int step = 0; step < 10 && !stopRequested; ++step) clock.SleepFor(Clock::Ms(100));
        for (const auto& line : watcher.Tick(c.Target())) std::puts(TerminalSafe(line).c_str());
        std::fflush(stdout);
    }
    return 0;
}

int BoardRefs(const Connection& c) {
    if (!NeedBoard(c, "board refs")) return 1;
    std::vector<std::string> lines;
    if (!ReadRefTableLines(c.Target(), lines)) {
        std::fprintf(stderr, "lumetractl: HORIX_RS_getTable failed\n");
        return 1;
    }
    for (const auto& l : lines) std::puts(TerminalSafe(l).c_str());
    return 0;
}

int BoardRefsAdd(const Connection& c, const std::string& time, const std::string& pps,
                 const std::string& priority, Clock& clock) {
    HORIX_RS_EntryObj entry{};
    if (auto why = MakeRefEntry(time, pps, priority, entry)) {
        std::fprintf(stderr, "lumetractl: board refs add: %s\n", why->c_str());
        return 2;
    }
    if (!NeedBoard(c, "board refs add")) return 1;
    const int rc = AddRefEntry(c.Target(), entry);
    clock.SleepFor(Clock::Ms(200));
    PrintRefs(c);
    if (rc != 0) {
        std::fprintf(stderr, "lumetractl: HORIX_RS_addEntry failed, %s\n", StatusMeaning(rc).c_str());
        return 1;
    }
    return 0;
}

int BoardRefsRemove(const Connection& c, int index, Clock& clock) {
    if (!NeedBoard(c, "board refs remove")) return 1;
    const int rc = RemoveRefEntry(c.Target(), index);
    clock.SleepFor(Clock::Ms(200));
    PrintRefs(c);
    if (rc != 0) {
        std::fprintf(stderr, "lumetractl: HORIX_RS_deleteEntry(%d) failed, %s\n", index,
                     StatusMeaning(rc).c_str());
        return 1;
    }
    return 0;
}

int BoardUpdate(const Connection& c, const std::string& fpgaFile, const std::string& firmwareFile,
                Clock& clock) {
    if (!NeedBoard(c, "board update")) return 1;
    UpdateSession session(fpgaFile, firmwareFile);
    const bool tty = isatty(STDOUT_FILENO) != 0;
    std::string lastLine;
    InstallStopHandlers();
    while (!stopRequested) {
        const auto outcome = session.Tick(c.Target());
        const auto& v = session.Shown();
        char line[160];
        const int filled = std::max(0, std::min(100, v.percentBar)) / 5;
        std::snprintf(line, sizeof line, "[%-20.*s] %3d%%  %s : %s", filled,
                      "####################", v.percentBar, v.image.c_str(), v.state.c_str());
        if (tty) {
            std::printf("\r%-78s", line);
        } else if (lastLine != line) {
            std::printf("%s\n", line);
        }
        lastLine = line;
        std::fflush(stdout);
        if (outcome == UpdateSession::Outcome::Finished) {
            std::printf("%sUpdate done\n", tty ? "\n" : "");
            return 0;
        }
        if (outcome == UpdateSession::Outcome::Failed) {
            std::fprintf(stderr, "%sError On Update!\n", tty ? "\n" : "");
            return 1;
        }
        clock.SleepFor(Clock::Ms(500));
    }
    std::fprintf(stderr, "%slumetractl: update interrupted\n", tty ? "\n" : "");
    return 1;
}

int BoardReset(const Connection& c, Clock& clock) {
    const uint32_t argument = 0;
    if (c.Serial() || HORIX_SS_reset(c.Target().board, &argument) != 0) {
        std::fprintf(stderr, "Error on reset command...\n");
        return 1;
    }
    clock.SleepFor(Clock::Ms(4000));
    std::puts("Board Reseted!!!");
    const VersionTexts v = ReadVersions(c.Target());
    std::printf("Firmware Version : %s\nFPGA Version : %s\n", TerminalSafe(v.firmware).c_str(), TerminalSafe(v.fpga).c_str());
    return 0;
}

}  // namespace lumetra::cli
