// SPDX-License-Identifier: MIT
// lumetractl: the command-line front end to the PTP module and the Horix board.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "board_view.h"
#include "cli_analyze.h"
#include "cli_board.h"
#include "cli_bridge.h"
#include "cli_checks.h"
#include "cli_commands.h"
#include "cli_config.h"
#include "cli_confirm.h"
#include "cli_connection.h"
#include "cli_events.h"
#include "cli_option_table.h"
#include "cli_output.h"
#include "cli_record.h"
#include "cli_set.h"
#include "cli_show.h"
#include "clock.h"
#include "group_reader.h"
#include "lumetra_version.h"
#include "module_channel.h"
#include "ssh_daemon_link.h"

using namespace lumetra;
using namespace lumetra::cli;

namespace {

// Takes one command from its words to an exit status in a fixed order: declare the options, parse,
// refuse bad values, ask for passwords and confirmation, open the recording, arm the time-out,
// open the connection, run the command. A refusal returns kUsage, and a declined confirmation or
// failed open returns kFailed. A new check on typed values belongs above the confirmation, so that
// nobody confirms a command that is then refused.
int Run(int argc, char** argv) {
    CLI::App app{"lumetractl: configure and watch the PTP module of a Horix timing board"};
    // Exactly one subcommand is required. The later chains of parsed() tests rely on this: at most
    // one top-level command is ever true, so the order of those tests matters only between a
    // subcommand and its own parent.
    app.require_subcommand(1);
    // Options of the program are taken after a subcommand too ("show unit --json").
    app.fallthrough();
    app.set_version_flag("--version", std::string("lumetractl ") + LUMETRA_VERSION, "print the version and exit");

    // Numbers are taken as typed and checked after parsing, so that a range error is one
    // line in words ("--board must be 0..9999") and comes before anything is opened.
    ConnectionOptions conn;
    bool json = false;
    int settleMs = 2000;
    // The defaults are texts as well, because the range checks read these strings whether or not
    // the option was typed. A default must therefore pass its own check, and a changed one must be
    // changed in the help text too.
    std::string boardText = "0", instanceText = "0", settleText = "2000";
    auto* boardOpt = app.add_option("--board", boardText, "board number 0..9999 (board mode; default 0)");
    auto* instanceOpt = app.add_option("--instance", instanceText, "PTP instance on the board, 0..255 (default 0)");
    auto* serialOpt = app.add_option("--serial", conn.serialPort,
                                     "serial port of the module (/dev/ttyUSB0, ttyUSB0, ...)");
    // The exclusion works both ways, so --serial with --board is a parse error. --instance is not
    // excluded here.
    serialOpt->excludes(boardOpt);
    app.add_flag("--direct", conn.direct, "open the module itself, not through lumetrad");
    auto* hostOpt = app.add_option("--host", conn.host, "[user@]host: the module of that host's lumetrad, through ssh");
    app.add_flag("--json", json, "print JSON (one document; following commands one object a line)");
    bool acceptBadChecksum = false;
    app.add_flag("--accept-bad-checksum", acceptBadChecksum,
                 "take serial replies whose checksum is wrong (a module known to send wrong ones)");
    app.add_option("--settle-ms", settleText, "wait between a write and its read-back, 0..600000 ms (default 2000)");
    std::string commandTimeoutText;
    auto* commandTimeoutOpt = app.add_option(
        "--timeout", commandTimeoutText,
        "bound of the whole command, up to a day: seconds, or with s, m or h (default: none)");

    auto* ports = app.add_subcommand("ports", "list the serial ports");
    auto* bridge = app.add_subcommand("bridge", "join standard input and output to lumetrad's socket (what --host runs there)");

    // Show and watch fill the same vector. That works because only one of them can be parsed in a
    // run, and SelectGroups() later treats an empty vector as all groups.
    std::vector<std::string> groups;
    auto* show = app.add_subcommand("show", "show groups of module values (all by default)");
    show->add_option("GROUP", groups, "grandmaster, parent, unit, clock_quality, ethernet, ...");

    auto* watch = app.add_subcommand("watch", "show groups again and again until interrupted");
    WatchOptions watchOptions;
    std::string intervalText = "1", countText = "0";
    watch->add_option("GROUP", groups, "groups to watch");
    watch->add_option("--interval", intervalText, "seconds between refreshes, 0.1..86400 (default 1)");
    watch->add_option("--count", countText, "refreshes before it ends (default 0: until interrupted)");

    SetOptions setOptions;
    auto* set = app.add_subcommand("set", "write values of a group and check them");
    set->add_option("GROUP", setOptions.group, "group to write")->required();
    set->add_option("KEY=VALUE", setOptions.assignments, "values to write")->required();

    std::string resetWord;
    bool resetYes = false, boardResetYes = false;
    auto* reset = app.add_subcommand("reset", "reset the PTP module");
    // Any word passes the parser. IsResetWord() judges it after parsing, so a wrong kind is
    // refused through Refuse() like the other values, and the word can later be joined into the
    // command name, as in "reset cold".
    reset->add_option("KIND", resetWord, "cold, hot or factory")->required();
    reset->add_flag("--yes", resetYes, "factory: do not ask at a terminal first");
    auto* reinit = app.add_subcommand("reinit", "re-initialise the PTP module");
    auto* save = app.add_subcommand("save", "save the module settings to ROM");
    auto* ack = app.add_subcommand("ack", "acknowledge the port state (serial mode)");

    auto* board = app.add_subcommand("board", "the timing board itself");
    // The board command does nothing by itself and needs a subcommand of its own. With
    // fallthrough, an option unknown to the inner command climbs to the program, so "board status
    // --json" still sets the program's flag.
    board->require_subcommand(1);
    board->fallthrough();
    auto* bStatus = board->add_subcommand("status", "clock, references, state and versions");
    bool follow = false;
    std::string pollsText = "0";
    auto* bEvents = board->add_subcommand("events", "the latest board events");
    bEvents->add_flag("--follow,-f", follow, "go on printing events as they happen");
    bEvents->add_option("--count", pollsText, "with --follow: polls (one a second) before it ends (default 0: until interrupted)");
    // Unlike its parent, this command does not require a subcommand: a bare "board refs" prints
    // the table. With add or remove, parsed() is true for this command as well as for the inner
    // one, which the dispatch at the end has to allow for.
    auto* bRefs = board->add_subcommand("refs", "the working reference table");
    std::string refTime, refPps, refPriority;
    auto* bRefsAdd = bRefs->add_subcommand("add", "add a reference entry");
    bRefsAdd->add_option("TIME", refTime, "time reference name (1 to 4 characters)")->required();
    bRefsAdd->add_option("PPS", refPps, "PPS reference name (up to 4 characters)")->required();
    bRefsAdd->add_option("PRIORITY", refPriority, "priority 0..4294967295")->required();
    std::string refIndexText;
    auto* bRefsRemove = bRefs->add_subcommand("remove", "remove a reference entry");
    bRefsRemove->add_option("INDEX", refIndexText, "entry index 0..14")->required();
    std::string fpgaFile, firmwareFile;
    auto* bUpdate = board->add_subcommand("update", "upload FPGA and firmware images");
    bUpdate->add_option("FPGA_FILE", fpgaFile, "FPGA image")->required()->check(CLI::ExistingFile);
    bUpdate->add_option("FW_FILE", firmwareFile, "firmware image")->required()->check(CLI::ExistingFile);
    std::string timeoutText = "600";
    // Hides the program's option of the same name once "update" has been read. In "--timeout 700
    // board update A B --timeout 300" the first bounds the whole command and the second goes to
    // BoardUpdate() as its own limit of 300 s.
    bUpdate->add_option("--timeout", timeoutText, "seconds to wait for the whole update, 1..86400 (default 600)");
    auto* bReset = board->add_subcommand("reset", "reset the board");
    bReset->add_flag("--yes", boardResetYes, "do not ask at a terminal first");

    EventsOptions eventsOptions;
    // The duration has no default text: an empty string means that no limit was given, and the
    // check below is then skipped.
    std::string eventsCountText = "0", eventsDurationText;
    auto* events = app.add_subcommand("events", "follow lumetrad's events: state changes, modules lost and back, settings changed");
    events->add_flag("--values", eventsOptions.values, "changed values too, as each poll sees them");
    events->add_option("--count", eventsCountText, "events before it ends (default 0: until interrupted)");
    events->add_option("--duration", eventsDurationText,
                       "how long to follow, up to a day: seconds, or with s, m, h or d (default: until interrupted)");

    std::string analyzeFile;
    auto* analyze = app.add_subcommand("analyze", "statistics, TDEV and MTIE of a trend recording (CSV)");
    analyze->add_option("FILE", analyzeFile, "the recording")->required();

    RecordOptions recordOptions;
    auto* record = app.add_subcommand("record", "record offset, path delay, steps removed and port state to CSV");
    std::string recordIntervalText = "1";
    record->add_option("--csv", recordOptions.csvPath, "the recording to write (a new file, or with --append)")->required();
    record->add_flag("--append", recordOptions.append, "add to an existing recording");
    record->add_option("--interval", recordIntervalText, "seconds between samples, more than 0 and up to 86400 (default 1)");
    // The validator runs before the callback, so the callback stores only a duration that could be
    // parsed. It tests the form alone; the range is checked after parsing. Without the option
    // durationSeconds stays as it was, which means no limit.
    record->add_option_function<std::string>(
              "--duration", [&](const std::string& d) { recordOptions.durationSeconds = ParseDuration(d); },
              "how long to record, up to a day: seconds, or with s, m, h or d (default: until interrupted)")
        ->check(CLI::Validator(
            [](std::string& d) { return ParseDuration(d) ? std::string() : "not a duration: " + d; }, "D"));

    // Takes the app and so has to be built before the parse. Whether it was chosen is asked later
    // through Parsed(). It gets the same password prompt as "set".
    ConfigCommand config(app);
    config.readPassword = ReadPasswordFromUser;

    // The option table for the manual page and completion tests; not an option of its own.
    if (argc == 2 && std::strcmp(argv[1], "--list-options") == 0) {
        // Has to stay below the last option declared, or the table would lack whatever is added
        // after it. It also comes before the parse, which would reject the word as unknown.
        PrintOptionTable(app);
        return kDone;
    }
    try {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must come before the general one. Otherwise asking for help would end as a
        // usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        bool jsonAsked = false;
        // The parse has failed, so the json variable may not have been set yet; the raw arguments
        // are searched instead. A script that asked for JSON then gets a document on a usage error
        // too.
        for (int i = 1; i < argc; ++i) jsonAsked = jsonAsked || std::strcmp(argv[i], "--json") == 0;
        if (jsonAsked) PrintDocument({{"refused", {{"subject", "lumetractl"}, {"rule", e.what()}}}});
        app.exit(e);
        // The parser's own exit code is dropped after exit() has printed the message, so that a
        // parse error ends with the same status as a value refused later.
        return kUsage;
    }

    if (acceptBadChecksum) AcceptBadChecksumsByDefault(true);
    // Another host's module goes through its lumetrad, which opens the module itself; what is
    // of this host alone has no place there.
    if (hostOpt->count() > 0) {
        // Tested whenever the option was typed, even with an empty value. This block has to stay
        // above the local commands: below them, "--host X ports" would list this machine's ports
        // instead of being refused.
        if (auto why = SshHostRefusal(conn.host)) return Refuse(json, "--host", *why);
        for (const CLI::App* local : {ports, bridge, analyze, board})
            if (local->parsed()) return Refuse(json, local->get_name(), "is of this host alone; it takes no --host");
        if (conn.direct) return Refuse(json, "--direct", "cannot go with --host: the other host's lumetrad opens the module");
    }
    // These three need no module connection and return before the range checks, so an out-of-range
    // --board or a --timeout given with them is not looked at.
    if (bridge->parsed()) return Bridge();
    if (ports->parsed()) return Ports(json);
    if (analyze->parsed()) return Analyze(analyzeFile, json);

    // Usage: everything that can be refused is refused here, before anything is opened.
    std::optional<Clock::Ms> commandTimeout;
    {
        // Parses a whole number, then either prints the refusal and returns its status, or stores
        // the value and returns kDone. On a refusal `out` stays untouched: "--board 10000" gives
        // "must be 0..9999". The number is cast to the target's own type, so the limits passed in
        // must fit that type.
        const auto whole = [&](const char* name, const std::string& text, long long min, long long max, auto& out) {
            const auto v = WholeNumberIn(text, min, max);
            if (!v) return Refuse(json, name, "must be " + std::to_string(min) + ".." + std::to_string(max));
            out = static_cast<std::remove_reference_t<decltype(out)>>(*v);
            return kDone;
        };
        if (int rc = whole("--board", boardText, 0, 9999, conn.board); rc != kDone) return rc;
        if (int rc = whole("--instance", instanceText, 0, 255, conn.instance); rc != kDone) return rc;
        if (int rc = whole("--settle-ms", settleText, 0, 600000, settleMs); rc != kDone) return rc;
        if (commandTimeoutOpt->count() > 0) {
            const auto bound = ParseDuration(commandTimeoutText);
            if (!bound || *bound <= 0 || *bound > 86400)
                return Refuse(json, "--timeout", "must be more than 0 and at most a day (86400 s, 1440m, 24h)");
            // Rounded up, so that a tiny positive bound never becomes zero: 0.0004 s is 0.4 ms and
            // gives 1 ms, where truncation would give 0. A bound of 1.5 s gives 1500 ms.
            commandTimeout = Clock::Ms(static_cast<long long>(std::ceil(*bound * 1000)));
        }
        if (serialOpt->count() > 0 && conn.serialPort.find_first_not_of(" \t") == std::string::npos)
            return Refuse(json, "--serial", "must name a port: the serial port name is empty");
        if (watch->parsed()) {
            const auto interval = SecondsIn(intervalText, 0.1, 86400);
            if (!interval) return Refuse(json, "--interval", "must be 0.1..86400 seconds");
            watchOptions.intervalSeconds = *interval;
            // Zero is in range and means no limit: Watch() compares the count only when it is
            // above 0.
            if (int rc = whole("--count", countText, 0, 1000000000, watchOptions.count); rc != kDone) return rc;
        }
        if (record->parsed()) {
            // A sample a day at the most, for a day at the most: longer waits are mistakes.
            const auto interval = SecondsIn(recordIntervalText, 0, kRecordBoundSeconds);
            // The lower limit handed to SecondsIn() is 0, so zero itself has to be shut out here.
            if (!interval || *interval <= 0)
                return Refuse(json, "--interval", "must be more than 0 and at most 86400 seconds (a day)");
            recordOptions.intervalSeconds = *interval;
            const auto& d = recordOptions.durationSeconds;
            if (d && (*d <= 0 || *d > kRecordBoundSeconds))
                return Refuse(json, "--duration", "must be more than 0 and at most a day (86400 s, 1440m, 24h, 1d)");
        }
    }
    // Events() is run without the Connection made further down. Everything it needs to find its
    // modules is therefore copied into its options here. With "--instance 2" alone the module
    // named is instance 2 of board 0, since the board text keeps its default.
    if (events->parsed()) {
        const auto count = WholeNumberIn(eventsCountText, 0, 1000000000);
        if (!count) return Refuse(json, "--count", "must be 0..1000000000");
        eventsOptions.count = *count;
        if (!eventsDurationText.empty()) {
            const auto d = ParseDuration(eventsDurationText);
            if (!d || *d <= 0 || *d > kRecordBoundSeconds)
                return Refuse(json, "--duration", "must be more than 0 and at most a day (86400 s, 1440m, 24h, 1d)");
            eventsOptions.durationSeconds = *d;
        }
        // A module named follows that one; none named, every module lumetrad serves.
        if (boardOpt->count() > 0 || instanceOpt->count() > 0 || serialOpt->count() > 0)
            eventsOptions.module = lumetrad::ModuleName{!conn.serialPort.empty(), static_cast<std::uint32_t>(conn.board),
                                                        static_cast<std::uint32_t>(conn.instance), conn.serialPort};
        eventsOptions.direct = conn.direct;
        eventsOptions.host = conn.host;
    }
    long long polls = 0;
    if (bEvents->parsed()) {
        const auto v = WholeNumberIn(pollsText, 0, 1000000000);
        if (!v) return Refuse(json, "--count", "must be 0..1000000000");
        polls = *v;
    }
    long long updateTimeoutMs = 0;
    if (bUpdate->parsed()) {
        const auto seconds = SecondsIn(timeoutText, 1, 86400);
        if (!seconds) return Refuse(json, "--timeout", "must be 1..86400 seconds");
        updateTimeoutMs = static_cast<long long>(*seconds * 1000);
    }
    // The upper limit comes from the table size, while the help text of INDEX spells it out as 14;
    // the two have to be kept in step.
    int refIndex = 0;
    if (bRefsRemove->parsed()) {
        const auto v = WholeNumberIn(refIndexText, 0, HORIX_RS_TABLE_ENTRIES - 1);
        if (!v) return Refuse(json, "INDEX", "must be 0.." + std::to_string(HORIX_RS_TABLE_ENTRIES - 1));
        refIndex = static_cast<int>(*v);
    }
    // Starts zeroed and is filled by MakeRefEntry(), which returns a reason when it refuses the
    // typed texts and nothing when it accepts them.
    HORIX_RS_EntryObj refEntry{};
    if (bRefsAdd->parsed())
        if (auto why = MakeRefEntry(refTime, refPps, refPriority, refEntry)) return Refuse(json, "board refs add:", *why);
    if (reset->parsed() && !IsResetWord(resetWord)) return Refuse(json, "reset", "takes cold, hot or factory");

    // Holds pointers to the entries of the group table, not copies. For commands other than show
    // and watch it stays empty and unused.
    std::vector<const GroupInfo*> selected;
    if (show->parsed() || watch->parsed())
        if (int rc = SelectGroups(groups, json, selected); rc != kDone) return rc;

    // What the chosen connection cannot do is a usage error in either mode.
    const Capabilities offered = Connection::Offered(conn);
    // One row for each command that needs a certain kind of connection. The row for "board refs"
    // covers add and remove too, because the parent counts as parsed with them. A new command with
    // such a need gets a row here, so that it is refused before anything is opened.
    const struct {
        const CLI::App* command;
        const char* what;
        Capability needs;
        const char* hint;
    } needs[] = {
        {ack, "ack", Capability::PortStateAck, "a serial connection (--serial)"},
        {record, "record", Capability::ClockProperties, "a serial connection (--serial)"},
        {bEvents, "board events", Capability::BoardCalls, "a board connection (--board)"},
        {bRefs, "board refs", Capability::BoardCalls, "a board connection (--board)"},
        {bUpdate, "board update", Capability::BoardCalls, "a board connection (--board)"},
        {bReset, "board reset", Capability::BoardCalls, "a board connection (--board)"},
    };
    for (const auto& n : needs)
        if (n.command->parsed() && !offered.Has(n.needs)) return Refuse(json, n.what, std::string("needs ") + n.hint);

    // Planning may stop to ask for the MAC password. It happens before the time-out is armed, so
    // the time spent typing does not count against --timeout.
    SetPlan setPlan;
    if (set->parsed()) {
        setOptions.settleMs = settleMs;
        setOptions.readPassword = ReadPasswordFromUser;
        if (int rc = PlanSet(setOptions, offered, json, setPlan); rc != kDone) return rc;
    }

    // What cannot be undone is asked first, of a person at a terminal, before anything is opened.
    const bool factoryReset = reset->parsed() && resetWord == "factory";
    // Each of the two resets has its own --yes. Only one command can be parsed, so factoryReset
    // alone decides the wording below. Cold and hot resets of the module are not asked about.
    if ((factoryReset && !resetYes) || (bReset->parsed() && !boardResetYes)) {
        const std::string what =
            factoryReset ? "Factory reset of the PTP module at " + PlaceOf(conn) +
                               ": every setting goes back to its factory value and the module restarts."
                         : "Reset of board " + std::to_string(conn.board) +
                               ": the board restarts, and its clock, references and PTP modules stop until it is back.";
        if (!ConfirmedOnTerminal(what)) {
            std::fprintf(stderr, "lumetractl: not confirmed; nothing sent\n");
            // Declining still yields a document for scripts, with "done" false and null for what
            // only a reset that was carried out could tell.
            if (json && factoryReset) PrintDocument({{"command", "reset factory"}, {"done", false}, {"message", nullptr}});
            if (json && !factoryReset)
                PrintDocument({{"done", false}, {"firmware_version", nullptr}, {"fpga_version", nullptr}});
            return kFailed;
        }
    }

    // The recording's file first: a file refused sends nothing.
    RecordingFile recording;
    // Set before Open(), which receives it with the rest of the options.
    recordOptions.json = json;
    if (record->parsed())
        if (int rc = recording.Open(recordOptions); rc != kDone) return rc;

    // LUMETRA_CLOCK=virtual lets tests pass every fixed wait without sleeping.
    VirtualClock virtualClock;
    // The variable may be unset, and building a std::string from a null pointer is undefined,
    // hence the test first. The cast gives both branches the common base type, so the reference
    // binds to the chosen clock itself.
    const char* clockChoice = std::getenv("LUMETRA_CLOCK");
    Clock& programClock = clockChoice != nullptr && std::string(clockChoice) == "virtual"
                              ? static_cast<Clock&>(virtualClock)
                              : SystemClock();
    // From here the command's own time-out counts; its waits end where the time-out does.
    if (commandTimeout) Deadline::Arm(programClock, *commandTimeout, "--timeout " + commandTimeoutText);
    // Wraps the chosen clock for the commands' own waits. From here on every return goes through
    // Deadline::Finish(), and a new one should do the same.
    DeadlineClock clock(programClock);
    // Config and events are handed the connection options rather than an open connection, so they
    // leave before one is made.
    if (config.Parsed()) return Deadline::Finish(config.Run(conn, clock, json, settleMs));
    if (events->parsed()) return Deadline::Finish(Events(eventsOptions, json, clock));
    // A recording's own waits go by `clock`; the module's replies come in real time.
    DeadlineClock connectionClock(record->parsed() ? SystemClock() : programClock);
    Connection c(connectionClock);
    // What only shows values takes lumetrad's last poll; writes and commands read the module.
    if (show->parsed() || watch->parsed() || record->parsed()) conn.daemonReads = DaemonReads::LastPoll;
    if (!c.Open(conn)) {
        // Json::array() is spelled out because bare nested braces could be taken for an object.
        // "errors" is a list here as in "show --json", so a script can read both alike.
        if (json) PrintDocument({{"opened", false}, {"errors", Json::array({{{"call", "open"}, {"status", c.OpenStatus()}, {"message", c.Problem()}}})}});
        return Deadline::Finish(kFailed);
    }

    // Runs the one parsed command on the open connection. The values it uses were checked above,
    // so the branches only pass them on.
    const auto runCommand = [&]() -> int {
        if (record->parsed()) return Record(c, recordOptions, recording, clock);
        if (show->parsed()) return Show(c, selected, json);
        if (watch->parsed()) return Watch(c, selected, watchOptions, json, clock);
        if (set->parsed()) return Set(c, setPlan, settleMs, json, clock);
        if (reset->parsed()) return RunModuleCommand(c, "reset " + resetWord, json, settleMs, clock);
        if (reinit->parsed()) return RunModuleCommand(c, "reinit", json, settleMs, clock);
        if (save->parsed()) return RunModuleCommand(c, "save", json, settleMs, clock);
        if (ack->parsed()) return RunModuleCommand(c, "ack", json, settleMs, clock);
        if (bStatus->parsed()) return BoardStatus(c, json);
        if (bEvents->parsed()) return BoardEvents(c, follow, polls, json, clock);
        // Add and remove must be tested before the plain "board refs": the parent is parsed with
        // them as well, and tested first it would print the table and leave the change undone.
        if (bRefsAdd->parsed()) return BoardRefsAdd(c, refEntry, json, clock);
        if (bRefsRemove->parsed()) return BoardRefsRemove(c, refIndex, json, clock);
        if (bRefs->parsed()) return BoardRefs(c, json);
        if (bUpdate->parsed()) return BoardUpdate(c, fpgaFile, firmwareFile, Clock::Ms(updateTimeoutMs), json, clock);
        if (bReset->parsed()) return BoardReset(c, json, clock);
        // Each subcommand declared above has a branch here or has already returned; this gives the
        // lambda a status on the remaining path.
        return kUsage;
    };
    return Deadline::Finish(runCommand());
}

}  // namespace

// Run() has returned before CheckedExit() sees the status, so its locals, the connection and the
// recording file among them, are already destroyed by then.
int main(int argc, char** argv) {
    // Whatever the command, output that could not be written is a failure, told with its reason.
    return CheckedExit(Run(argc, argv));
}
