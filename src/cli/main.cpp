// lumetractl: the command-line front end to the PTP module and the Horix board.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_analyze.h"
#include "cli_board.h"
#include "cli_connection.h"
#include "cli_record.h"
#include "cli_set.h"
#include "cli_show.h"
#include "clock.h"
#include "group_reader.h"
#include "lumetra_version.h"
#include "port_list.h"

using namespace lumetra;
using namespace lumetra::cli;

namespace {

struct ResetKind {
    const char* word;
    ModuleCommand command;
    const char* error;
    const char* confirmation;
};
constexpr ResetKind kResets[] = {
    {"cold", ModuleCommand::ColdReset, "Error with Cold Reset Command", "Cold Reset ..."},
    {"hot", ModuleCommand::HotReset, "Error with Hot Reset Command", "Hot Reset ..."},
    {"factory", ModuleCommand::FactoryReset, "Error with Factory Reset Command", "Factory Reset ..."},
};

int ModuleReset(const Connection& c, const std::string& word) {
    for (const auto& r : kResets) {
        if (word != r.word) continue;
        // The serial line carries no answer: a reset line written whole counts as done.
        if (const Outcome o = c.Module().Run(r.command); !o) {
            std::fprintf(stderr, "%s (%s)\n", r.error, FailureText(o).c_str());
            return 1;
        }
        std::puts(r.confirmation);
        return 0;
    }
    std::fprintf(stderr, "lumetractl: reset takes cold, hot or factory\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"lumetractl: configure and watch the PTP module of a Horix timing board"};
    app.require_subcommand(1);
    // Options of the program are taken after a subcommand too ("show unit --json").
    app.fallthrough();
    app.set_version_flag("--version", std::string("lumetractl ") + LUMETRA_VERSION, "print the version and exit");

    ConnectionOptions conn;
    bool json = false;
    int settleMs = 2000;
    auto* boardOpt = app.add_option("--board", conn.board, "board number (board mode)")
                         ->check(CLI::NonNegativeNumber);
    app.add_option("--instance", conn.instance, "PTP instance on the board")
        ->check(CLI::NonNegativeNumber);
    auto* serialOpt = app.add_option("--serial", conn.serialPort,
                                     "serial port of the module (/dev/ttyUSB0, ttyUSB0, ...)")
                          ->check(CLI::Validator(
                              [](std::string& port) {
                                  const bool blank = port.find_first_not_of(" \t") == std::string::npos;
                                  return blank ? std::string("the serial port name is empty") : std::string();
                              },
                              "PORT"));
    serialOpt->excludes(boardOpt);
    app.add_flag("--json", json, "print JSON");
    app.add_option("--settle-ms", settleMs, "wait between a write and its read-back (ms)")
        ->check(CLI::NonNegativeNumber);

    auto* ports = app.add_subcommand("ports", "list the serial ports");

    std::vector<std::string> groups;
    auto* show = app.add_subcommand("show", "show groups of module values (all by default)");
    show->add_option("GROUP", groups, "grandmaster, parent, unit, clock_quality, ethernet, ...");

    auto* watch = app.add_subcommand("watch", "show groups again and again until interrupted");
    double interval = 1.0;
    watch->add_option("GROUP", groups, "groups to watch");
    watch->add_option("--interval", interval, "seconds between refreshes")->check(CLI::PositiveNumber);

    SetOptions setOptions;
    auto* set = app.add_subcommand("set", "write values of a group and check them");
    set->add_option("GROUP", setOptions.group, "group to write")->required();
    set->add_option("KEY=VALUE", setOptions.assignments, "values to write")->required();

    std::string resetWord;
    auto* reset = app.add_subcommand("reset", "reset the PTP module");
    reset->add_option("KIND", resetWord, "cold, hot or factory")
        ->required()
        ->check(CLI::IsMember({"cold", "hot", "factory"}));
    auto* reinit = app.add_subcommand("reinit", "re-initialise the PTP module");
    auto* save = app.add_subcommand("save", "save the module settings to ROM");
    auto* ack = app.add_subcommand("ack", "acknowledge the port state (serial mode)");

    auto* board = app.add_subcommand("board", "the timing board itself");
    board->require_subcommand(1);
    board->fallthrough();
    auto* bStatus = board->add_subcommand("status", "clock, references, state and versions");
    bool follow = false;
    auto* bEvents = board->add_subcommand("events", "the latest board events");
    bEvents->add_flag("--follow,-f", follow, "go on printing events as they happen");
    auto* bRefs = board->add_subcommand("refs", "the working reference table");
    std::string refTime, refPps, refPriority;
    auto* bRefsAdd = bRefs->add_subcommand("add", "add a reference entry");
    bRefsAdd->add_option("TIME", refTime, "time reference name (4 characters)")->required();
    bRefsAdd->add_option("PPS", refPps, "PPS reference name (4 characters)")->required();
    bRefsAdd->add_option("PRIORITY", refPriority, "priority")->required();
    int refIndex = 0;
    auto* bRefsRemove = bRefs->add_subcommand("remove", "remove a reference entry");
    bRefsRemove->add_option("INDEX", refIndex, "entry index 0..14")->required()->check(CLI::Range(0, 14));
    std::string fpgaFile, firmwareFile;
    auto* bUpdate = board->add_subcommand("update", "upload FPGA and firmware images");
    bUpdate->add_option("FPGA_FILE", fpgaFile, "FPGA image")->required()->check(CLI::ExistingFile);
    bUpdate->add_option("FW_FILE", firmwareFile, "firmware image")->required()->check(CLI::ExistingFile);
    long long updateTimeoutMs = 10 * 60 * 1000;
    bUpdate->add_option_function<double>(
               "--timeout", [&](double seconds) { updateTimeoutMs = static_cast<long long>(seconds * 1000); },
               "seconds to wait for the whole update (default 600)")
        ->check(CLI::PositiveNumber);
    auto* bReset = board->add_subcommand("reset", "reset the board");

    std::string analyzeFile;
    auto* analyze = app.add_subcommand("analyze", "statistics, TDEV and MTIE of a trend recording (CSV)");
    analyze->add_option("FILE", analyzeFile, "the recording")->required();

    RecordOptions recordOptions;
    auto* record = app.add_subcommand("record", "record offset, path delay, steps removed and port state to CSV");
    record->add_option("--csv", recordOptions.csvPath, "the recording to write")->required();
    record->add_option("--interval", recordOptions.intervalSeconds, "seconds between samples (default 1)")
        ->check(CLI::PositiveNumber);
    record->add_option_function<std::string>(
              "--duration", [&](const std::string& d) { recordOptions.durationSeconds = ParseDuration(d); },
              "how long to record: seconds, or with s, m, h or d (default: until interrupted)")
        ->check(CLI::Validator(
            [](std::string& d) { return ParseDuration(d) ? std::string() : "not a duration: " + d; }, "D"));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    if (ports->parsed()) {
        for (const auto& p : ListSerialPorts()) std::puts(p.c_str());
        return 0;
    }
    if (analyze->parsed()) return Analyze(analyzeFile, json);

    std::vector<const GroupInfo*> selected;
    if ((show->parsed() || watch->parsed()) && !SelectGroups(groups, selected)) return 2;
    if (ack->parsed() && conn.serialPort.empty()) {
        std::fprintf(stderr, "lumetractl: ack works on a serial connection only (--serial)\n");
        return 2;
    }

    // LUMETRA_CLOCK=virtual lets tests pass every fixed wait without sleeping.
    VirtualClock virtualClock;
    const char* clockChoice = std::getenv("LUMETRA_CLOCK");
    Clock& clock = clockChoice != nullptr && std::string(clockChoice) == "virtual"
                       ? static_cast<Clock&>(virtualClock)
                       : SystemClock();
    // A recording's own waits go by `clock`; the module's replies come in real time.
    Connection c(record->parsed() ? SystemClock() : clock);
    if (!c.Open(conn)) return 1;

    if (record->parsed()) return Record(c, recordOptions, clock);
    if (show->parsed()) return Show(c, selected, json);
    if (watch->parsed()) return Watch(c, selected, interval, json);
    if (set->parsed()) {
        setOptions.settleMs = settleMs;
        setOptions.readPassword = ReadPasswordFromUser;
        return Set(c, setOptions, clock);
    }
    if (reset->parsed()) return ModuleReset(c, resetWord);
    if (reinit->parsed()) {
        if (const Outcome o = c.Module().Run(ModuleCommand::Reinit); !o) {
            std::fprintf(stderr, "Error with Reinit Module Command (%s)\n", FailureText(o).c_str());
            return 1;
        }
        std::puts("Reinit Module ...");
        return 0;
    }
    if (save->parsed()) {
        if (const Outcome o = c.Module().Run(ModuleCommand::SaveToRom); !o) {
            std::fprintf(stderr, "Impossible to save parameter (%s)\n", FailureText(o).c_str());
            return 1;
        }
        clock.SleepFor(Clock::Ms(settleMs));
        std::puts("Parameter saved to ROM");
        return 0;
    }
    if (ack->parsed()) {
        if (const Outcome o = c.Module().Run(ModuleCommand::AckPortState); !o) {
            std::fprintf(stderr, "lumetractl: port state acknowledge failed, %s\n", FailureText(o).c_str());
            return 1;
        }
        return 0;
    }
    if (bStatus->parsed()) return BoardStatus(c, json);
    if (bEvents->parsed()) return BoardEvents(c, follow, json, clock);
    if (bRefsAdd->parsed()) return BoardRefsAdd(c, refTime, refPps, refPriority, clock);
    if (bRefsRemove->parsed()) return BoardRefsRemove(c, refIndex, clock);
    if (bRefs->parsed()) return BoardRefs(c, json);
    if (bUpdate->parsed()) return BoardUpdate(c, fpgaFile, firmwareFile, Clock::Ms(updateTimeoutMs), clock);
    if (bReset->parsed()) return BoardReset(c, clock);
    return 2;
}
