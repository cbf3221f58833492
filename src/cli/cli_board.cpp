// Board commands of lumetractl, over the same board view as the desktop viewer.
#include "cli_board.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "board_view.h"
#include "cli_output.h"
#include "group_reader.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

std::atomic<bool> stopRequested{false};
// The module sends a time-of-day report every second.
constexpr Clock::Ms kTodReportWait{1500};

void OnStop(int) { stopRequested = true; }

bool NeedBoard(const Connection& c, const char* what) {
    if (c.Can(Capability::BoardCalls)) return true;
    std::fprintf(stderr, "lumetractl: %s needs a board connection (--board)\n", what);
    return false;
}

void PrintRefs(const Connection& c) {
    std::vector<std::string> lines;
    if (!ReadRefTableLines(c.Module(), lines)) {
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
    // The module's clock comes only with its time-of-day reports: wait for the next one.
    if (c.Can(Capability::TimeOfDayReport) && !c.Module().WaitForTimeOfDay(kTodReportWait)) {
        std::fprintf(stderr, "lumetractl: no time-of-day report came from the module within 1.5 s "
                             "(is its TOD output enabled?)\n");
        return 1;
    }
    const BoardStatusTexts s = ReadBoardStatus(c.Module());
    const VersionTexts v = ReadVersions(c.Module());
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

int BoardEvents(const Connection& c, bool follow, bool json, Clock& clock) {
    if (!NeedBoard(c, "board events")) return 1;
    const auto print = [json](const std::vector<std::string>& lines) {
        for (const auto& line : lines) {
            if (json)
                PrintJsonLine({{"event", line}});
            else
                std::puts(TerminalSafe(line).c_str());
        }
        std::fflush(stdout);
    };
    // An empty baseline makes the first tick report the latest event of every kind.
    EventWatcher watcher;
    print(watcher.Tick(c.Module()));
    if (!follow) return 0;
    InstallStopHandlers();
    bool down = false;
    while (!stopRequested) {
        for (int step = 0; step < 10 && !stopRequested; ++step) clock.SleepFor(Clock::Ms(100));
        if (stopRequested) break;
        // A connection the library gave up on is opened again, once per cycle.
        switch (c.Module().Recover()) {
            case LinkStep::StillDown:
                if (!down) std::fprintf(stderr, "lumetractl: board connection lost; opening it again every second\n");
                down = true;
                continue;
            case LinkStep::Reopened:
                std::fprintf(stderr, "lumetractl: board connection back\n");
                down = false;
                break;
            case LinkStep::Sound:
                break;
        }
        print(watcher.Tick(c.Module()));
    }
    return 0;
}

int BoardRefs(const Connection& c, bool json) {
    if (!NeedBoard(c, "board refs")) return 1;
    std::array<HORIX_RS_EntryObj, HORIX_RS_TABLE_ENTRIES> table{};
    if (const Outcome o = ReadRefTable(c.Module(), table); !o) {
        std::fprintf(stderr, "lumetractl: %s\n", FailureText(o).c_str());
        return 1;
    }
    for (int i = 0; i < HORIX_RS_TABLE_ENTRIES; ++i) {
        const HORIX_RS_EntryObj& e = table[static_cast<std::size_t>(i)];
        if (json) {
            PrintJsonLine({{"index", i},
                           {"enabled", e.enable == 1},
                           {"priority", static_cast<int>(e.priority)},
                           {"time_ref", std::string(e.timeRef, strnlen(e.timeRef, sizeof e.timeRef))},
                           {"pps_ref", std::string(e.ppsRef, strnlen(e.ppsRef, sizeof e.ppsRef))}});
        } else {
            std::puts(TerminalSafe(RefTableLine(i, e)).c_str());
        }
    }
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
    const Outcome added = AddRefEntry(c.Module(), entry);
    clock.SleepFor(Clock::Ms(200));
    PrintRefs(c);
    if (!added) {
        std::fprintf(stderr, "lumetractl: %s\n", FailureText(added).c_str());
        return 1;
    }
    return 0;
}

int BoardRefsRemove(const Connection& c, int index, Clock& clock) {
    if (!NeedBoard(c, "board refs remove")) return 1;
    const Outcome removed = RemoveRefEntry(c.Module(), index);
    clock.SleepFor(Clock::Ms(200));
    PrintRefs(c);
    if (!removed) {
        std::fprintf(stderr, "lumetractl: entry %d: %s\n", index, FailureText(removed).c_str());
        return 1;
    }
    return 0;
}

int BoardUpdate(const Connection& c, const std::string& fpgaFile, const std::string& firmwareFile,
                Clock::Ms timeout, Clock& clock) {
    if (!NeedBoard(c, "board update")) return 1;
    InstallStopHandlers();
    UpdateSession session(fpgaFile, firmwareFile);
    session.SetStop([] { return stopRequested.load(); });
    const bool tty = isatty(STDOUT_FILENO) != 0;
    std::string lastLine;
    const auto deadline = clock.Now() + timeout;
    while (!stopRequested) {
        const auto outcome = session.Tick(c.Module());
        if (stopRequested) break;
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
            if (tty) std::printf("\n");
            // The board must now show each file's version: anything else did not take.
            const auto notTaken = session.ImagesNotTaken(c.Module());
            if (!notTaken.empty()) {
                for (const auto& name : notTaken)
                    std::fprintf(stderr, "lumetractl: %s did not take: the board does not show its version\n",
                                 name.c_str());
                std::fprintf(stderr, "Error On Update!\n");
                return 1;
            }
            std::printf("Update done\n");
            return 0;
        }
        if (outcome == UpdateSession::Outcome::Failed || outcome == UpdateSession::Outcome::Stopped) {
            std::fprintf(stderr, "%sError On Update! (%s)\n", tty ? "\n" : "", session.Problem().c_str());
            return 1;
        }
        if (clock.Now() >= deadline) {
            std::fprintf(stderr, "%sError On Update! (the board did not finish within %lld s)\n", tty ? "\n" : "",
                         static_cast<long long>(timeout.count() / 1000));
            return 1;
        }
        for (int step = 0; step < 5 && !stopRequested; ++step) clock.SleepFor(Clock::Ms(100));
    }
    std::fprintf(stderr, "%slumetractl: update interrupted\n", tty ? "\n" : "");
    return 1;
}

int BoardReset(const Connection& c, Clock& clock) {
    if (const Outcome o = ResetBoard(c.Module()); !o) {
        std::fprintf(stderr, "Error on reset command... (%s)\n", FailureText(o).c_str());
        return 1;
    }
    clock.SleepFor(Clock::Ms(4000));
    std::puts("Board Reseted!!!");
    const VersionTexts v = ReadVersions(c.Module());
    std::printf("Firmware Version : %s\nFPGA Version : %s\n", TerminalSafe(v.firmware).c_str(), TerminalSafe(v.fpga).c_str());
    return 0;
}

}  // namespace lumetra::cli
