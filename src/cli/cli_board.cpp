// SPDX-License-Identifier: MIT
// Board commands of lumetractl, over the same board view as the desktop viewer.
#include "cli_board.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "board_protocol.h"
#include "board_view.h"
#include "cli_output.h"
#include "daemon_module_connection.h"
#include "group_reader.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

// Carries out the board commands and turns each result into text or JSON and an exit code. A
// command works either directly on the module or, when the connection has a lumetrad behind it, by
// sending a BoardRequest; both paths fill the same result, so one piece of code prints it. Errors
// go to standard error in both output modes, and JSON carries them as well. The two long loops,
// following events and updating images, sleep in short steps and ask Stopping between them, which
// looks at this flag and at the command's time-out.
std::atomic<bool> stopRequested{false};
// The module sends a time-of-day report every second.
constexpr Clock::Ms kTodReportWait{1500};
// Waits go in steps this long, so that Ctrl-C ends them at once.
constexpr Clock::Ms kStopStep{100};
// Steps between two event polls (a second) and between two update ticks (500 ms).
constexpr int kEventPollSteps = 10;
// Counted in kStopStep, so changing that step changes this period too: 5 steps of 100 ms make the
// 500 ms, to which the time the tick itself takes is added.
constexpr int kUpdateTickSteps = 5;

// Only stores the flag, because little else is allowed inside a signal handler; the loops do the
// ending. Nothing sets the flag back, so after one signal every later check also sees a stop.
void OnStop(int) { stopRequested = true; }
// A signal, or the command's time-out ran out (--timeout): loops end where a signal ends them.
bool Stopping(const char* notDone) {
    // The signal goes first: once it has come, the time-out is not asked and NotDone is not
    // called.
    if (stopRequested) return true;
    if (!Deadline::Holding()) return false;
    Deadline::NotDone(notDone);
    return true;
}

template <typename T>
Json OrNull(const std::optional<T>& v) {
    // Only an empty optional becomes null; a value of 0 stays 0, so a reader can tell "zero" from
    // "not read".
    return v ? Json(*v) : Json(nullptr);
}

// Gives null in two cases: nothing was read (`have` is false), or BcdValue finds no number in the
// digits.
Json BcdJson(bool have, uint32_t bcd) {
    if (!have) return nullptr;
    const std::optional<int> v = BcdValue(bcd);
    return v ? Json(*v) : Json(nullptr);
}

// Three results: null when the flag was not read, false for 0, true for every other value, so 2
// also gives true.
Json FlagJson(const std::optional<uint32_t>& v) { return v ? Json(*v != 0) : Json(nullptr); }

// Only an enable value of exactly 1 counts as enabled. The two reference names are fixed-size
// fields, so their size goes along with them.
Json EntryJson(int index, const HORIX_RS_EntryObj& e) {
    return {{"index", index},
            {"enabled", e.enable == 1},
            {"priority", e.priority},
            {"time_ref", FieldString(e.timeRef, sizeof e.timeRef)},
            {"pps_ref", FieldString(e.ppsRef, sizeof e.ppsRef)}};
}

// The working table's entries for JSON, and (text) its lines on standard output.
Json TableEntries(const RefTable& table, bool json) {
    Json entries = Json::array();
    // Lines and entries are matched by index, so RefTableLines has to give a line for each entry.
    // In text mode the returned array stays empty and callers do not print it.
    const std::vector<std::string> lines = RefTableLines(table);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (json)
            entries.push_back(EntryJson(static_cast<int>(i), table[i]));
        else
            std::puts(TerminalSafe(lines[i]).c_str());
    }
    return entries;
}

// Reference and state are null for an event that has none. "line" is the same text that text mode
// prints, before TerminalSafe.
Json EventJson(const BoardEvent& e) {
    return {{"event", e.key},
            {"number", e.event},
            {"what", e.what},
            {"board_time",
             {{"year", e.time.year},
              {"day_of_year", e.time.dayOfYear},
              {"hour", e.time.hour},
              {"minute", e.time.minute},
              {"second", e.time.second},
              {"sub_second", e.time.subSecond}}},
            {"reference", OrNull(e.reference)},
            {"state", OrNull(e.state)},
            {"line", e.Line()}};
}

using lumetrad::BoardOp;
using lumetrad::BoardRequest;

// The other fields keep their defaults; the caller then fills in those its operation needs, such
// as `entry` or `index`.
BoardRequest Op(BoardOp op) {
    BoardRequest r;
    r.op = op;
    return r;
}

// The result of a board operation through lumetrad as `decode` reads it, or why there is none.
template <typename T>
Outcome ThroughDaemon(const Connection& c, const BoardRequest& request,
                      std::optional<T> (*decode)(const nlohmann::json&), T& out) {
    nlohmann::json result;
    // Needs a connection whose Daemon() is not null. The outcome returned here tells only whether
    // the call and the decoding worked; how the board operation itself went is inside `out`, and
    // callers have to look there too. On failure `out` is left as it was.
    const Outcome o = c.Daemon()->BoardCall(request, result);
    if (!o) return o;
    std::optional<T> decoded = decode(result);
    // A reply that does not decode is made a refusal on the same transport, so callers have a
    // single failure path.
    if (!decoded) return Outcome::Refused(o.transport, "lumetrad: the board's reply cannot be read");
    out = std::move(*decoded);
    return o;
}

// A board operation that lumetrad refused or could not carry: said once, and in JSON `doc`
// with the failure as its errors.
int DaemonFailed(const Outcome& o, bool json, Json doc) {
    std::fprintf(stderr, "lumetractl: %s\n", FailureText(o).c_str());
    if (json) {
        doc["errors"] = Json::array({ErrorJson(o)});
        PrintDocument(doc);
    }
    return kFailed;
}

// One poll of the board's event stamps: by the watcher itself, or through lumetrad with the
// watcher's baseline, which then moves on as lumetrad's watcher moved it.
Outcome TickEvents(const Connection& c, EventWatcher& watcher, std::vector<BoardEvent>& events) {
    if (c.Daemon() == nullptr) return watcher.TickEvents(c.Module(), events);
    BoardRequest request = Op(BoardOp::Events);
    // The baseline travels with each request, so the state of what was already reported stays in
    // this process between polls.
    request.baseline = watcher.Baseline();
    lumetrad::EventsResult r;
    if (const Outcome o = ThroughDaemon(c, request, lumetrad::EventsResultFrom, r); !o) return o;
    // Reached only with a decoded reply: after a failed call the old baseline stays, and the next
    // poll still reports what changed meanwhile. The new stamps are taken even when r.outcome, the
    // board's own result, is a failure.
    watcher = EventWatcher(r.stamps);
    events = std::move(r.events);
    return r.outcome;
}

}  // namespace

void InstallStopHandlers() {
    // From here on neither signal ends the process by itself, so code that runs long afterwards
    // has to ask Stopping or StopRequested.
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
}

// Knows only about signals; unlike Stopping it does not look at the time-out.
bool StopRequested() { return stopRequested; }

int BoardStatus(const Connection& c, bool json) {
    lumetrad::StatusResult status;
    if (c.Daemon() != nullptr) {
        if (const Outcome o = ThroughDaemon(c, Op(BoardOp::Status), lumetrad::StatusResultFrom, status); !o)
            return DaemonFailed(o, json, {{"status", nullptr}});
    } else {
        // The module's clock comes only with its time-of-day reports: wait for the next one.
        status.noTimeOfDay = c.Can(Capability::TimeOfDayReport) && !c.Module().WaitForTimeOfDay(kTodReportWait);
        // A connection without the time-of-day capability leaves noTimeOfDay false without
        // waiting, and its other values are read at once. When the report was expected and did not
        // come, nothing more is read.
        if (!status.noTimeOfDay) {
            status.values = ReadBoardStatusValues(c.Module());
            status.versionRead = ReadVersionsChecked(c.Module(), status.versions);
        }
    }
    if (status.noTimeOfDay) {
        // The 1.5 s in this text and in the JSON message is written out by hand and has to follow
        // kTodReportWait.
        std::fprintf(stderr, "lumetractl: no time-of-day report came from the module within 1.5 s "
                             "(is its TOD output enabled?)\n");
        if (json) PrintDocument({{"status", nullptr}, {"errors", Json::array({{{"call", "time-of-day report"}, {"status", 0},
                                                                    {"message", "no time-of-day report within 1.5 s"}}})}});
        return kFailed;
    }
    const BoardStatusValues& v = status.values;
    const VersionTexts& versions = status.versions;
    const Outcome versionRead = status.versionRead;
    std::vector<Outcome> failures = v.failures;
    // Versions the transport does not support are no failure: they show as null in JSON and the
    // exit code stays unaffected. Other read errors join the list taken from the values.
    if (!versionRead && !versionRead.unsupported) failures.push_back(versionRead);

    if (json) {
        const bool clock = v.clock.has_value();
        // The zeros used when there is no clock are only a stand-by for the calls below; `clock`
        // keeps BcdJson from showing them as readings.
        const HORIX_TimeBcdObj t = v.clock.value_or(HORIX_TimeBcdObj{});
        const BoardStatusTexts texts = StatusTexts(v);
        // Each value is null on its own, so one failed read does not hide the others. With a clock
        // but no sub-second part, "time" is given while "millisecond" and "microsecond" are null.
        Json doc = {{"year", BcdJson(clock, t.year)},
                    {"day_of_year", BcdJson(clock, t.dayOfYear)},
                    {"time", clock ? Json(texts.time) : Json(nullptr)},
                    {"millisecond", BcdJson(clock && v.subSecond, t.millisecond)},
                    {"microsecond", BcdJson(clock && v.subSecond, t.microsecond)},
                    {"time_scale", v.timeScale ? Json(TimeScaleText(*v.timeScale)) : Json(nullptr)},
                    {"time_scale_code", OrNull(v.timeScale)},
                    {"time_ref", OrNull(v.timeRef)},
                    {"pps_ref", OrNull(v.ppsRef)},
                    {"synchronized", FlagJson(v.sync)},
                    {"holdover", FlagJson(v.holdover)},
                    {"free_run", FlagJson(v.freeRun)},
                    {"ptp_mode", v.ptpMode ? Json(PtpModeText(*v.ptpMode)) : Json(nullptr)},
                    {"ptp_mode_code", OrNull(v.ptpMode)},
                    {"firmware_version", versionRead ? Json(versions.firmware) : Json(nullptr)},
                    {"fpga_version", versionRead ? Json(versions.fpga) : Json(nullptr)}};
        if (!failures.empty()) {
            Json errors = Json::array();
            for (const Outcome& o : failures) errors.push_back(ErrorJson(o));
            doc["errors"] = errors;
        }
        PrintDocument(doc);
    } else {
        const BoardStatusTexts s = StatusTexts(v);
        // The rows point into `s` and `versions`, so both have to live until the loop below has
        // printed them.
        const std::pair<const char*, const std::string*> rows[] = {
            {"Year :", &s.year},          {"Day of Year :", &s.dayOfYear},
            {"Time :", &s.time},          {"Millisecond :", &s.millisecond},
            {"Microsecond :", &s.microsecond}, {"TimeScale :", &s.timeScale},
            {"Time Ref :", &s.timeRef},   {"PPS Ref :", &s.ppsRef},
            {"Synchronized :", &s.sync},  {"Holdover :", &s.holdover},
            {"FreeRun :", &s.freeRun},    {"PTP :", &s.ptpMode},
            {"Firmware Version :", &versions.firmware}, {"FPGA Version :", &versions.fpga},
        };
        // Labels are right-aligned in 20 columns so that the values line up: "Year :" has 6
        // characters and gets 14 blanks in front.
        for (const auto& [label, value] : rows) std::printf("%20s %s\n", label, TerminalSafe(*value).c_str());
    }
    // What could be read has been printed by now; a single failure still makes the exit code
    // kFailed.
    for (const Outcome& o : failures) std::fprintf(stderr, "lumetractl: %s\n", FailureText(o).c_str());
    return failures.empty() ? kDone : kFailed;
}

int BoardEvents(const Connection& c, bool follow, long long polls, bool json, Clock& clock) {
    // An empty baseline makes the first poll report the latest event of every kind.
    EventWatcher watcher;
    std::vector<BoardEvent> events;
    const Outcome first = TickEvents(c, watcher, events);
    if (!follow) {
        if (json) {
            Json list = Json::array();
            for (const BoardEvent& e : events) list.push_back(EventJson(e));
            // An empty array means the poll worked and found no event; null means the poll failed,
            // and "errors" says why.
            Json doc = {{"events", first ? list : Json(nullptr)}};
            if (!first) doc["errors"] = Json::array({ErrorJson(first)});
            PrintDocument(doc);
        } else {
            for (const BoardEvent& e : events) std::puts(TerminalSafe(e.Line()).c_str());
        }
        if (!first) std::fprintf(stderr, "lumetractl: %s\n", FailureText(first).c_str());
        return first ? kDone : kFailed;
    }
    bool failing = false;
    // `failing` is shared by reference with the loop's calls: it is set by the first failed poll
    // and cleared by the next good one. Three failures, a success and a failure thus give two
    // messages, at the first and the fifth poll.
    const auto print = [json, &failing](const Outcome& o, const std::vector<BoardEvent>& list) {
        if (!o) {
            // Once per stretch of failures, not every poll.
            if (!failing) {
                std::fprintf(stderr, "lumetractl: %s\n", FailureText(o).c_str());
                if (json) PrintJsonLine({{"errors", Json::array({ErrorJson(o)})}});
            }
            failing = true;
            return;
        }
        failing = false;
        for (const BoardEvent& e : list) {
            if (json)
                PrintJsonLine(EventJson(e));
            else
                std::puts(TerminalSafe(e.Line()).c_str());
        }
        // Without this, events written to a pipe could sit in the buffer for many polls before the
        // reader sees them.
        FlushOutput();
    };
    // This poll is not counted in `polls`: with polls = 3 up to three more follow. A failure here
    // does not end the following.
    print(first, events);
    InstallStopHandlers();
    // The line must not be empty. Its first letter is made small because the program's name comes
    // before it, giving "lumetractl: board connection back", while JSON keeps the capital. The
    // cast is needed since tolower is undefined for negative char values.
    const auto say = [json](const char* line) {
        std::fprintf(stderr, "lumetractl: %c%s\n", static_cast<char>(std::tolower(static_cast<unsigned char>(line[0]))),
                     line + 1);
        if (json) PrintJsonLine({{"connection", line}});
    };
    bool down = false;        // "lost" was said and "back" not yet
    bool unanswered = false;  // "does not answer" was said and no poll has worked since
    // A cycle that finds the connection still down also counts as a poll, because `continue` goes
    // through ++poll; a limited run therefore ends even when the board never returns.
    for (long long poll = 0; !Stopping("further event polls") && (polls == 0 || poll < polls); ++poll) {
        for (int step = 0; step < kEventPollSteps && !Stopping("further event polls"); ++step) clock.SleepFor(kStopStep);
        // The sleep above also ends early on a stop; without this check one more poll would still
        // go to the board.
        if (Stopping("further event polls")) break;
        // A connection the library gave up on is opened again, once per cycle.
        const LinkStep step = c.Module().Recover();
        // Said once per loss, with `down` as the memory. The poll is skipped, so the baseline
        // stays and events from the gap can still be found later.
        if (step == LinkStep::StillDown) {
            if (!down) say("Board connection lost; opening it again every second");
            down = true;
            continue;
        }
        const Outcome o = TickEvents(c, watcher, events);
        // A board whose socket takes the connection but that never answers is not back: only
        // a poll that worked says so.
        if (step == LinkStep::Reopened && !o && !unanswered) {
            say("Board connection opened again, but the board does not answer; trying again every second");
            unanswered = true;
        }
        // The third condition covers a link lost and reopened within one cycle, when neither flag
        // is set. Example: down for three cycles, reopened in the fourth with a failing poll,
        // answering in the fifth: "lost", "does not answer" and "back" are each said once.
        if (o && (down || unanswered || step == LinkStep::Reopened)) say("Board connection back");
        if (o) down = unanswered = false;
        print(o, events);
        // Nobody can read the events any more: stop, and the exit says why.
        if (OutputFailed()) return kFailed;
    }
    // Reached by a stop or when the polls are used up; failed polls on the way do not change the
    // exit code.
    return kDone;
}

int BoardRefs(const Connection& c, bool json) {
    RefTable table{};
    Outcome read = Outcome::Done(Transport::Board);
    if (c.Daemon() != nullptr) {
        RefTableChange listed;
        read = ThroughDaemon(c, Op(BoardOp::Refs), lumetrad::RefsResultFrom, listed);
        // `read` first holds whether the call to lumetrad worked and is then replaced by the
        // board's own result, so the check below covers both.
        if (read) {
            read = listed.read;
            table = listed.table;
        }
    } else {
        read = ReadRefTable(c.Module(), table);
    }
    if (const Outcome& o = read; !o) {
        std::fprintf(stderr, "lumetractl: %s\n", FailureText(o).c_str());
        if (json) PrintDocument({{"entries", nullptr}, {"errors", Json::array({ErrorJson(o)})}});
        return kFailed;
    }
    const Json entries = TableEntries(table, json);
    if (json) PrintDocument({{"entries", entries}});
    return kDone;
}

namespace {

// A change of the table, then the table as it is now, and whether the change was done.
int TableChanged(const Connection& c, const BoardRequest& request,
                 const std::function<Outcome(ModuleConnection&)>& change, const std::string& what, bool json,
                 Clock& clock) {
    // `request` and `change` have to describe the same change: the first is used through lumetrad,
    // the second on the module, never both.
    RefTableChange changed;
    if (c.Daemon() != nullptr) {
        if (const Outcome o = ThroughDaemon(c, request, lumetrad::RefsResultFrom, changed); !o)
            return DaemonFailed(o, json, {{"done", false}, {"entries", nullptr}});
    } else {
        changed = ChangeRefTable(c.Module(), clock, change);
    }
    Json errors = Json::array();
    // A failed change does not end the command: the table is still shown if it could be read.
    if (!changed.change) {
        std::fprintf(stderr, "lumetractl: %s%s\n", what.c_str(), FailureText(changed.change).c_str());
        errors.push_back(ErrorJson(changed.change));
    }
    Json entries = nullptr;
    if (!changed.read) {
        std::fprintf(stderr, "lumetractl: %s\n", FailureText(changed.read).c_str());
        errors.push_back(ErrorJson(changed.read));
    } else {
        if (!json) std::puts("Current Working Table :");
        entries = TableEntries(changed.table, json);
    }
    if (json) {
        Json doc = {{"done", changed.change.Ok()}, {"entries", entries}};
        if (!errors.empty()) doc["errors"] = errors;
        PrintDocument(doc);
    }
    // Only the change decides the exit code. A change that was done but whose table could not be
    // read afterwards returns kDone, with the read error in the messages.
    return changed.change ? kDone : kFailed;
}

}  // namespace

int BoardRefsAdd(const Connection& c, const HORIX_RS_EntryObj& entry, bool json, Clock& clock) {
    BoardRequest request = Op(BoardOp::RefsAdd);
    request.entry = entry;
    return TableChanged(c, request, [&entry](ModuleConnection& m) { return AddRefEntry(m, entry); }, "", json, clock);
}

int BoardRefsRemove(const Connection& c, int index, bool json, Clock& clock) {
    BoardRequest request = Op(BoardOp::RefsRemove);
    request.index = index;
    return TableChanged(c, request, [index](ModuleConnection& m) { return RemoveRefEntry(m, index); },
                        "entry " + std::to_string(index) + ": ", json, clock);
}

namespace {

// A plain function without state, so that it can be handed over as the stop check of an update
// session or a lumetrad call.
bool UpdateStopping() { return Stopping("the rest of the board update"); }

// The update's steps as the command follows them: run here on the board, or by lumetrad on it.
class UpdateSteps {
public:
    // Needed because BoardUpdate owns either kind through a pointer to this base.
    virtual ~UpdateSteps() = default;
    virtual UpdateSession::Outcome Tick() = 0;
    // Refers to data inside the object that later ticks change; read it again after each Tick and
    // do not keep it.
    virtual const UpdateSession::View& Shown() const = 0;
    virtual std::string Problem() const = 0;
    // Ended between ticks: what the board has of it.
    virtual std::string Sent() = 0;
    virtual std::vector<std::string> ImagesNotTaken() = 0;
    // The versions the board shows at the end; nothing when they cannot be read.
    virtual std::optional<VersionTexts> Versions() = 0;
};

// Owns the session but only borrows the connection, which has to outlive it. Ticks run in this
// process, so the stop check set here lets the session end in the middle of a tick.
class DirectUpdate final : public UpdateSteps {
public:
    DirectUpdate(ModuleConnection& c, const std::string& fpga, const std::string& firmware)
        : c_(c), session_(fpga, firmware) {
        session_.SetStop(UpdateStopping);
    }
    UpdateSession::Outcome Tick() override { return session_.Tick(c_); }
    const UpdateSession::View& Shown() const override { return session_.Shown(); }
    std::string Problem() const override { return session_.Problem(); }
    std::string Sent() override { return session_.Sent(); }
    std::vector<std::string> ImagesNotTaken() override { return session_.ImagesNotTaken(c_); }
    std::optional<VersionTexts> Versions() override {
        VersionTexts v;
        if (!ReadVersionsChecked(c_, v)) return std::nullopt;
        return v;
    }

private:
    ModuleConnection& c_;
    UpdateSession session_;
};

// lumetrad runs the session on the board's owner: the images go to it in chunks first, then
// each tick is asked for. A Ctrl-C while a tick sends an image stops that upload at once.
class DaemonUpdate final : public UpdateSteps {
public:
    // Only borrows the lumetrad connection. Begin must have returned without a problem before the
    // first Tick.
    explicit DaemonUpdate(DaemonModuleConnection& d) : d_(d) {}

    // Announces both images and sends their bytes; why not.
    std::optional<std::string> Begin(const std::string& fpga, const std::string& firmware) {
        const std::string paths[] = {fpga, firmware};
        // The order is shared by three things: index 0 is the FPGA and index 1 the firmware in
        // `paths`, in the announcement and in each data request's `image`.
        const uint32_t kinds[] = {HORIX_IMAGE_FPGA, HORIX_IMAGE_FIRMWARE};
        BoardRequest begin = Op(BoardOp::UpdateBegin);
        for (std::size_t i = 0; i < 2; ++i) {
            // What cannot be read here is refused as the board's own update refuses it.
            const ImageCheck check = CheckImageFile(paths[i], kinds[i]);
            // A file of the wrong kind is let through at this point and is announced like any
            // other; every other problem ends the update before lumetrad is called.
            if (!check.ok && check.why != ImageProblem::WrongKind) return paths[i] + ": " + check.problem;
            const ImageFile file(paths[i]);
            if (file.Problem() != ImageProblem::None) return paths[i] + ": " + file.Reason();
            lumetrad::ImageAnnounce& a = begin.images[i];
            a.name = paths[i];
            a.length = static_cast<std::uint64_t>(file.Length());
            if (a.length > lumetrad::kMaxImageBytes)
                return paths[i] + ": larger than lumetrad takes (" + std::to_string(lumetrad::kMaxImageBytes) + " bytes)";
            a.header.resize(kImageHeaderSize);
            a.trailer.resize(kImageTrailerSize);
            if (file.ReadAt(a.header.data(), a.header.size(), 0) != kImageHeaderSize ||
                file.ReadAt(a.trailer.data(), a.trailer.size(), file.Length() - kImageTrailerSize) != kImageTrailerSize)
                return paths[i] + ": its header or trailer cannot be read";
        }
        // Both images are announced in one request, so a problem found in the second file stops
        // the update before any data of the first has gone out.
        if (const Outcome o = Call(begin); !o) return FailureText(o);
        for (std::size_t i = 0; i < 2; ++i) {
            const ImageFile file(paths[i]);
            BoardRequest data = Op(BoardOp::UpdateData);
            data.image = static_cast<int>(i);
            // The announced length rules, not the reopened file's: if the file has become shorter
            // meanwhile, the read below comes up short and ends the update.
            const auto length = static_cast<std::uint64_t>(begin.images[i].length);
            for (std::uint64_t offset = 0; offset < length; offset += lumetrad::kImageChunkBytes) {
                if (UpdateStopping()) return std::nullopt;  // the first tick says so
                data.offset = offset;
                // The last chunk is cut to what is left: a length of two and a half chunks gives
                // three requests, the last one half full. Offsets count from the start of that
                // image.
                data.data.resize(std::min<std::uint64_t>(lumetrad::kImageChunkBytes, length - offset));
                if (file.ReadAt(data.data.data(), data.data.size(), static_cast<off_t>(offset)) !=
                    static_cast<ssize_t>(data.data.size()))
                    return paths[i] + ": the file could not be read at byte " + std::to_string(offset);
                if (const Outcome o = Call(data); !o) return FailureText(o);
            }
        }
        return std::nullopt;
    }

    UpdateSession::Outcome Tick() override {
        // Reports Running even though the update was just ended: BoardUpdate checks for a stop
        // right after the tick and leaves its loop there.
        if (UpdateStopping()) return Stop(UpdateSession::Outcome::Running);
        return Ask(Op(BoardOp::UpdateTick), true);
    }
    const UpdateSession::View& Shown() const override { return last_.view; }
    std::string Problem() const override { return last_.problem; }
    std::string Sent() override {
        // The text comes with the reply to the stop request, so that goes out first. BoardUpdate
        // calls this twice; the second call sends nothing and returns the same text.
        Stop(UpdateSession::Outcome::Running);
        return last_.sent;
    }
    std::vector<std::string> ImagesNotTaken() override { return last_.notTaken; }
    std::optional<VersionTexts> Versions() override {
        // The last tick may already have brought the versions. If not, the stop request is used to
        // get them; once that has been sent, nothing more is asked.
        if (!last_.versions) Stop(UpdateSession::Outcome::Running);
        return last_.versions;
    }

private:
    Outcome Call(const BoardRequest& request) {
        nlohmann::json ignored;
        return d_.BoardCall(request, ignored);
    }
    // A tick or stop; a failure of lumetrad's ends the update as failed, in its words.
    UpdateSession::Outcome Ask(const BoardRequest& request, bool interruptible) {
        nlohmann::json result;
        // While a tick is waited for, BoardCall gets the stop check and the request to send when
        // it fires. The stop request itself goes without them, since the check may already be true
        // by then.
        Outcome o = interruptible ? d_.BoardCall(request, result, UpdateStopping, Op(BoardOp::UpdateStop))
                                  : d_.BoardCall(request, result);
        std::optional<lumetrad::UpdateTickResult> r = o ? lumetrad::UpdateTickResultFrom(result) : std::nullopt;
        if (o && !r) o = Outcome::Refused(o.transport, "lumetrad: the board's reply cannot be read");
        // Only the problem text is replaced, so the progress shown stays that of the last tick
        // that worked.
        if (!o) {
            last_.problem = FailureText(o);
            return UpdateSession::Outcome::Failed;
        }
        last_ = std::move(*r);
        return last_.outcome;
    }
    // Ends the update on lumetrad's side: what the board has of it, and its versions.
    UpdateSession::Outcome Stop(UpdateSession::Outcome shown) {
        if (stopped_) return shown;
        // Set before the request is sent, so a stop that fails is not tried again.
        stopped_ = true;
        // Ask replaces all of last_ with the reply; the view is put back so that the progress
        // stays as the last tick left it.
        const UpdateSession::View view = last_.view;
        Ask(Op(BoardOp::UpdateStop), false);
        last_.view = view;
        return shown;
    }

    DaemonModuleConnection& d_;
    lumetrad::UpdateTickResult last_;
    bool stopped_ = false;
};

}  // namespace

int BoardUpdate(const Connection& c, const std::string& fpgaFile, const std::string& firmwareFile,
                Clock::Ms timeout, bool json, Clock& clock) {
    // Comes before the images are sent to lumetrad, because that upload already looks at the stop
    // flag between chunks.
    InstallStopHandlers();
    std::unique_ptr<UpdateSteps> steps;
    if (c.Daemon() != nullptr) {
        auto through = std::make_unique<DaemonUpdate>(*c.Daemon());
        if (const auto why = through->Begin(fpgaFile, firmwareFile)) {
            std::fprintf(stderr, "Error On Update! (%s)\n", why->c_str());
            if (json)
                PrintDocument({{"done", false}, {"problem", *why}, {"not_taken", Json::array()},
                               {"firmware_version", nullptr}, {"fpga_version", nullptr}});
            return kFailed;
        }
        steps = std::move(through);
    } else {
        steps = std::make_unique<DirectUpdate>(c.Module(), fpgaFile, firmwareFile);
    }
    UpdateSteps& session = *steps;
    // Progress is for people: JSON gets one document at the end.
    const bool tty = !json && isatty(STDOUT_FILENO) != 0;
    Json doc = {{"done", false}, {"problem", nullptr}, {"not_taken", Json::array()},
                {"firmware_version", nullptr}, {"fpga_version", nullptr}};
    // Every way out of the loop ends here, so the versions are asked for after a failure or a stop
    // too. They stay null when they cannot be read, and the single JSON document is printed last.
    const auto finish = [&](bool done, const std::string& problem) {
        doc["done"] = done;
        if (!problem.empty()) doc["problem"] = problem;
        if (const std::optional<VersionTexts> v = session.Versions()) {
            doc["firmware_version"] = v->firmware;
            doc["fpga_version"] = v->fpga;
        }
        if (json) PrintDocument(doc);
        return done ? kDone : kFailed;
    };
    std::string lastLine;
    const auto deadline = clock.Now() + timeout;
    while (!Stopping("the rest of the board update")) {
        const auto outcome = session.Tick();
        // Ctrl-C or SIGTERM while an image went out: the session cancelled it on the board.
        if (outcome == UpdateSession::Outcome::Stopped) {
            std::fprintf(stderr, "%slumetractl: update interrupted: %s\n", tty ? "\n" : "", session.Problem().c_str());
            return finish(false, "interrupted: " + session.Problem());
        }
        // A stop during the tick wins over its outcome: the loop ends and the report after it is
        // given.
        if (Stopping("the rest of the board update")) break;
        const auto& v = session.Shown();
        char line[160];
        // The bar has 20 marks of 5 % each: 47 gives 47 / 5 = 9 marks. The clamp keeps the
        // precision between 0 and 20; a negative one would be ignored by printf and draw the full
        // bar. The number beside it is not clamped.
        const int filled = std::max(0, std::min(100, v.percentBar)) / 5;
        std::snprintf(line, sizeof line, "[%-20.*s] %3d%%  %s : %s", filled,
                      "####################", v.percentBar, v.image.c_str(), v.state.c_str());
        if (tty) {
            // Rewrites the same terminal line; padding to 78 columns covers what a longer text
            // left behind. Other text output gets a new line only when the content changes.
            std::printf("\r%-78s", line);
        } else if (!json && lastLine != line) {
            std::printf("%s\n", line);
        }
        lastLine = line;
        // The terminal line has no line end, so it could otherwise stay in the buffer unseen.
        std::fflush(stdout);
        if (outcome == UpdateSession::Outcome::Finished) {
            if (tty) std::printf("\n");
            // The board must now show each file's version: anything else did not take.
            const auto notTaken = session.ImagesNotTaken();
            if (!notTaken.empty()) {
                for (const auto& name : notTaken) {
                    std::fprintf(stderr, "lumetractl: %s did not take: the board does not show its version\n",
                                 name.c_str());
                    doc["not_taken"].push_back(name);
                }
                std::fprintf(stderr, "Error On Update!\n");
                return finish(false, "an image did not take");
            }
            if (!json) std::printf("Update done\n");
            return finish(true, "");
        }
        if (outcome == UpdateSession::Outcome::Failed) {
            std::fprintf(stderr, "%sError On Update! (%s)\n", tty ? "\n" : "", session.Problem().c_str());
            return finish(false, session.Problem());
        }
        // Checked after the outcome, so a tick that finishes late still counts as done. The text
        // shows whole seconds: 90500 ms reads "90 s".
        if (clock.Now() >= deadline) {
            const std::string why = "the board did not finish within " +
                                    std::to_string(static_cast<long long>(timeout.count() / 1000)) + " s";
            std::fprintf(stderr, "%sError On Update! (%s)\n", tty ? "\n" : "", why.c_str());
            return finish(false, why);
        }
        for (int step = 0; step < kUpdateTickSteps && !Stopping("the rest of the board update"); ++step) clock.SleepFor(kStopStep);
    }
    // Between two ticks no image is on its way: what the board has goes on being programmed.
    std::fprintf(stderr, "%slumetractl: update interrupted: %s\n", tty ? "\n" : "", session.Sent().c_str());
    return finish(false, "interrupted: " + session.Sent());
}

int BoardReset(const Connection& c, bool json, Clock& clock) {
    BoardResetResult r;
    if (c.Daemon() != nullptr) {
        if (const Outcome o = ThroughDaemon(c, Op(BoardOp::Reset), lumetrad::ResetResultFrom, r); !o)
            return DaemonFailed(o, json, {{"done", false}, {"firmware_version", nullptr}, {"fpga_version", nullptr}});
    } else {
        r = ResetBoardAndWait(c.Module(), clock);
    }
    // Only the reset itself can fail the command from here on; the version read has its own
    // outcome.
    if (!r.reset) {
        std::fprintf(stderr, "Error on reset command... (%s)\n", FailureText(r.reset).c_str());
        if (json)
            PrintDocument({{"done", false}, {"firmware_version", nullptr}, {"fpga_version", nullptr},
                           {"errors", Json::array({ErrorJson(r.reset)})}});
        return kFailed;
    }
    const VersionTexts& v = r.versions;
    if (json) {
        // "done" is true even when the versions are null; "errors" then gives the reason.
        Json doc = {{"done", true},
                    {"firmware_version", r.versionRead ? Json(v.firmware) : Json(nullptr)},
                    {"fpga_version", r.versionRead ? Json(v.fpga) : Json(nullptr)}};
        if (!r.versionRead) doc["errors"] = Json::array({ErrorJson(r.versionRead)});
        PrintDocument(doc);
    } else {
        std::puts("Board Reseted!!!");
        std::printf("Firmware Version : %s\nFPGA Version : %s\n", TerminalSafe(v.firmware).c_str(),
                    TerminalSafe(v.fpga).c_str());
    }
    // The reset was done; versions that cannot be read after it are shown as ERR.
    return kDone;
}

}  // namespace lumetra::cli
