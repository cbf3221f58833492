// SPDX-License-Identifier: MIT
// Control commands: references, holdover, sync, port state, offsets and fault switches.
#include "control_commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace horixsim {

namespace {

// Carries out one-line text commands that change or show the emulator's state, and answers with
// one line that starts with OK or ERR. RunControl takes board= and inst= out of the line, checks
// both numbers and looks the command word up in kCommands; the function in that row gets the other
// words in Args. Module commands run under the board's lock and the waiters on changed are woken
// afterwards, while the fault commands take no board lock. Functions that take parameters check
// them before they change anything.
struct Target {
    Board* board = nullptr;
    ModuleState* module = nullptr;
};

// Built afresh by RunControl for each line. boards is filled just for commands of scope AllBoards
// and stays empty for the others, which act on t.
struct Args {
    std::vector<std::string> words;  // after the command word, without board= and inst=
    Target t;                        // the board named (board 0 when none is) and its module
    bool boardNamed = false;         // board= was given
    std::vector<Board*> boards;      // the board named, or every board when none is
    int64_t now;
};

// The comma stores the value and then returns true. For any other word *on is left unset, so
// callers must test the result first.
bool ParseOnOff(const std::string& s, bool* on) {
    if (s == "on" || s == "1" || s == "yes") return *on = true, true;
    if (s == "off" || s == "0" || s == "no") return *on = false, true;
    return false;
}

bool ParseLong(const std::string& s, long long* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtoll(s.c_str(), &end, 0);
    // The whole word must be a number: in 12ns the scan stops at the n, and the word is refused.
    return *end == '\0';
}

// The position in this table is the state's code, as PinPortState takes it and PortState of the
// module returns it: MASTER is 5, SLAVE is 8.
const char* kStateWords[] = {"INITIALIZING", "FAULTY",  "DISABLED",     "LISTENING", "PRE_MASTER",
                             "MASTER",       "PASSIVE", "UNCALIBRATED", "SLAVE"};

using Fn = std::string (*)(Sim&, Args&);

std::string Ref(Sim&, Args& a) {
    if (a.words.empty() || a.words.size() > 2) return "ERR usage: ref <time> [<pps>]";
    for (auto& w : a.words)
        if (w.empty() || w.size() > 4) return "ERR reference names have 1 to 4 characters";
    // With one word the PPS reference stays as it is, because SetRefs skips a null pointer.
    a.t.board->SetRefs(a.words[0].c_str(), a.words.size() > 1 ? a.words[1].c_str() : nullptr);
    return "OK";
}

// The setter is a template argument, so each instance has the plain signature that the command
// table stores. This lets holdover, sync and freerun share one parser.
template <void (Board::*Setter)(bool)>
std::string BoardFlag(Sim&, Args& a) {
    bool on;
    if (a.words.size() != 1 || !ParseOnOff(a.words[0], &on)) return "ERR usage: on|off";
    (a.t.board->*Setter)(on);
    return "OK";
}

std::string PortState(Sim&, Args& a) {
    if (a.words.size() != 1) return "ERR usage: portstate <word|code|auto>";
    if (a.words[0] == "auto") {
        // Restarting the module at the current time is how auto replaces a pinned state.
        a.t.module->Restart(a.now);
        return "OK";
    }
    for (int i = 0; i < 9; ++i) {
        // A code is compared as text, so 5 matches MASTER but 05 matches nothing.
        if (a.words[0] == kStateWords[i] || a.words[0] == std::to_string(i)) {
            a.t.module->PinPortState(i);
            return "OK";
        }
    }
    return "ERR unknown port state: " + a.words[0];
}

// which picks the field at compile time, and the rows of kCommands must use the same numbers: 0
// offset, 1 delay, 2 status, 3 clock class, 4 steps removed.
template <int which>
std::string Number(Sim&, Args& a) {
    long long v;
    if (a.words.size() != 1 || !ParseLong(a.words[0], &v)) return "ERR usage: <number>";
    ModuleState& m = *a.t.module;
    switch (which) {
        case 0: m.offsetBaseNs = v; break;
        case 1: m.delayBaseNs = v; break;
        case 2: m.moduleStatus = static_cast<int>(v); break;
        case 3: m.gm.clockClass = static_cast<int>(v); break;
        case 4: m.stepsRemoved = static_cast<uint16_t>(v); break;
    }
    return "OK";
}

std::string Link(Sim&, Args& a) {
    bool on;
    if (a.words.size() != 1 || !ParseOnOff(a.words[0], &on)) return "ERR usage: link on|off";
    a.t.module->link = on;
    return "OK";
}

std::string Watchdog(Sim&, Args& a) {
    // Uses the same reset path as a board reset but with the watchdog as the cause, and touches
    // this one module alone.
    a.t.module->ResetWithCause(HORIX_RESET_CAUSE_WATCHDOG, a.now);
    return "OK";
}

// The switches of the serial module and of each board in view, as one answer line.
std::string DescribeFaults(Sim& sim, const Args& a) {
    std::string out = "OK";
    // The serial switches are left out as soon as a board is named, even board 0.
    if (!a.boardNamed) out += " serial: " + sim.serialFaults.Describe(FaultFace::Serial) + ";";
    for (Board* b : a.boards)
        out += " board " + std::to_string(b->index) + ": " + b->faults.Describe(FaultFace::Board) + ";";
    // Each part ends in a semicolon, and this removes the last one. There is at least one part,
    // because either the serial module or the named board is listed.
    out.pop_back();
    return out;
}

std::string Fault(Sim& sim, Args& a) {
    if (a.words.empty()) return "ERR usage: fault name=value ... [board=N]";
    // Every word is checked before any is applied, so that a bad one changes nothing.
    std::vector<FaultFace> faces;
    for (auto& w : a.words) {
        FaultFace face;
        std::string why;
        // A fresh set of switches that takes the word on trial, so that its value is checked
        // without touching a live one.
        Faults scratch;
        if (!Faults::FaceOf(w, &face, &why) || !scratch.Apply(w, &why)) return "ERR " + why;
        // Without board=, or with board=0, a serial switch is accepted; with board=1 the whole
        // command is refused.
        if (face == FaultFace::Serial && a.boardNamed && a.t.board->index != 0)
            return "ERR " + w.substr(0, w.find('=')) + " is a switch of the serial module, which is board 0's";
        // faces runs parallel to a.words, one entry per word, and the second loop relies on the
        // same index.
        faces.push_back(face);
    }
    // The words have passed the trial above, so why is not looked at again. When a switch is named
    // twice, the words are applied in order.
    for (size_t i = 0; i < a.words.size(); ++i) {
        std::string why;
        if (faces[i] == FaultFace::Serial) sim.serialFaults.Apply(a.words[i], &why);
        else
            for (Board* b : a.boards) b->faults.Apply(a.words[i], &why);
    }
    return DescribeFaults(sim, a);
}

std::string Faults_(Sim& sim, Args& a) { return DescribeFaults(sim, a); }

std::string Clear(Sim& sim, Args& a) {
    // Naming a board limits the command to that board's own switches; the serial ones then keep
    // their values, for board 0 too.
    if (!a.boardNamed) sim.serialFaults.Clear(FaultFace::Serial);
    for (Board* b : a.boards) b->faults.Clear(FaultFace::Board);
    return DescribeFaults(sim, a);
}

std::string Noise(Sim&, Args& a) {
    ModuleState& m = *a.t.module;
    // Without words the command just reports and does not restart the series.
    if (a.words.empty()) return "OK " + (m.NoiseOn() ? m.Noise().Describe() : std::string("off"));
    if (a.words.size() == 1 && a.words[0] == "off") {
        m.NoiseOff(a.now);
        return "OK off";
    }
    // Parameters not named keep their values; the series starts again at its second 0.
    NoiseParams p = m.NoiseOn() ? m.Noise() : NoiseParams{};
    for (auto& w : a.words) {
        std::string why;
        // p is a working copy, so a bad word in the middle leaves the running noise as it was.
        if (!p.Apply(w, &why)) return "ERR " + why;
    }
    // Values and start time are handed over together, so changing one parameter restarts the
    // series as well.
    m.SetNoise(p, a.now);
    return "OK " + p.Describe();
}

std::string GmChange(Sim&, Args& a) {
    // given is kept apart from the value, because a step of 0 that was asked for differs from one
    // that was not named.
    double steps[2] = {0, 0};
    bool given[2] = {false, false};
    for (auto& w : a.words) {
        const auto eq = w.find('=');
        const std::string name = w.substr(0, eq);
        // The index -1 marks an unknown name and is refused before it can reach the arrays.
        const int i = name == "offset-step" ? 0 : name == "delay-step" ? 1 : -1;
        char* end = nullptr;
        // Refuses a word without an equals sign and one with nothing after it, such as
        // delay-step=.
        if (i < 0 || eq == std::string::npos || eq + 1 == w.size()) return "ERR usage: gm-change [offset-step=NS] [delay-step=NS]";
        steps[i] = std::strtod(w.c_str() + eq + 1, &end);
        // strtod also reads inf and nan, hence the test for finite values. The limit of 1e9 ns is
        // one second either way.
        if (*end != '\0' || !std::isfinite(steps[i]) || std::fabs(steps[i]) > 1e9) return "ERR bad step: " + w;
        given[i] = true;
    }
    ModuleState& m = *a.t.module;
    // A null pointer tells the module that no step was given. The steps in the answer come from
    // the returned sample, so they show what was applied, rounded to whole nanoseconds.
    NoiseModel::Sample by = m.ChangeGrandmaster(a.now, given[0] ? &steps[0] : nullptr, given[1] ? &steps[1] : nullptr);
    char id[32];
    // Eight octets in groups of 3, 2 and 3 make 16 hex digits and 2 dots, which fit in id with the
    // terminator.
    std::snprintf(id, sizeof id, "%02x%02x%02x.%02x%02x.%02x%02x%02x", m.gm.identity[0], m.gm.identity[1],
                  m.gm.identity[2], m.gm.identity[3], m.gm.identity[4], m.gm.identity[5], m.gm.identity[6],
                  m.gm.identity[7]);
    std::ostringstream out;
    out << "OK gm=" << id << " offset-step=" << std::llround(by.offsetNs) << " delay-step=" << std::llround(by.delayNs);
    return out.str();
}

std::string Show(Sim&, Args& a) {
    Board& b = *a.t.board;
    ModuleState& m = *a.t.module;
    std::ostringstream out;
    // A name of 4 characters has no terminator, so its length is measured within the field. The
    // remainder by 9 keeps the port state inside kStateWords.
    out << "OK board=" << b.index << " time=" << std::string(b.timeRef, strnlen(b.timeRef, 4))
        << " pps=" << std::string(b.ppsRef, strnlen(b.ppsRef, 4)) << " sync=" << b.sync << " holdover=" << b.holdover
        << " freerun=" << b.freeRun << " portstate=" << kStateWords[m.PortState(a.now) % 9]
        << " offset=" << m.offsetBaseNs << " status=" << m.moduleStatus;
    // What the module reports now: the base values with the noise of this second.
    const HORIX_PTR_ClockPropObj p = m.ClockProps(a.now);
    out << " offset-now=" << p.offsetFromMaster << " delay-now=" << p.meanPathDelay
        << " noise-second=" << m.NoiseSecond(a.now);
    // Each image's own update state: code and percentage.
    for (uint32_t kind : {0u, 1u}) {
        // Kind 0 is the firmware image and kind 1 the FPGA image, and the labels below depend on
        // that order.
        UpdateState u = b.update.KindState(kind, a.now);
        out << (kind == 0 ? " firmware=" : " fpga=") << u.state << "," << u.percent;
    }
    return out.str();
}

// Where a command acts without board=: on board 0 and its module (inst= picks the module), or,
// for the fault switches, on every board and the serial module.
enum class Scope { Module, AllBoards };

// A row that names no scope gets Module, and with it the board's lock. A new command that reads or
// changes board state should stay in that scope.
struct Command {
    const char* word;
    Fn fn;
    const char* help;
    Scope scope = Scope::Module;
};

// Searched from top to bottom for an exact match of the word. The help answer lists the rows in
// this order.
const Command kCommands[] = {
    {"ref", Ref, "ref <time> [<pps>]: switch the current references"},
    {"holdover", BoardFlag<&Board::SetHoldover>, "holdover on|off: enter or leave holdover"},
    {"sync", BoardFlag<&Board::SetSync>, "sync on|off: gain or lose synchronisation"},
    {"freerun", BoardFlag<&Board::SetFreeRun>, "freerun on|off"},
    {"portstate", PortState, "portstate <word|code|auto>: pin the port state, or let it walk"},
    {"offset", Number<0>, "offset <ns>: offset from master (base of the noise)"},
    {"delay", Number<1>, "delay <ns>: mean path delay (base of the noise)"},
    {"status", Number<2>, "status <code>: module status (reset cause)"},
    {"gm-class", Number<3>, "gm-class <n>: grandmaster clock class"},
    {"steps", Number<4>, "steps <n>: steps removed"},
    {"link", Link, "link on|off"},
    {"watchdog", Watchdog, "watchdog: the module restarts after a watchdog time-out"},
    {"noise", Noise,
     "noise [off] [offset-white=NS] [offset-walk=NS] [delay-white=NS] [delay-walk=NS] [gm-step=NS] "
     "[gm-delay-step=NS] [seed=N] [rate=R]: noise of offset and delay (no words: show it)"},
    {"gm-change", GmChange, "gm-change [offset-step=NS] [delay-step=NS]: a new grandmaster; the values step"},
    {"fault", Fault,
     "fault name=value ...: set fault switches; board ones on every board unless board=N "
     "(serial: silent drop garble corrupt late; board: fail error error-class error-code ep-late hang "
     "image-fail=off|firmware|fpga|both image-fail-at=0..99)",
     Scope::AllBoards},
    {"faults", Faults_, "faults: show the fault switches of the serial module and every board (or board=N)",
     Scope::AllBoards},
    {"clear", Clear, "clear: every fault switch off, on every board (or board=N) and the serial module",
     Scope::AllBoards},
    {"show", Show, "show: board and module state"},
};

}  // namespace

std::string RunControl(Sim& sim, const std::string& line) {
    std::istringstream in(line);
    std::string word, w;
    in >> word;
    if (word.empty()) return "ERR empty command";
    // Answered before the other words are read, so help works whatever follows it.
    if (word == "help") {
        std::string all = "OK board=N and inst=M pick the board and module (default 0; fault switches: every board)";
        for (const Command& c : kCommands) all += std::string(" | ") + c.help;
        return all;
    }
    Args a;
    long long boardNo = 0, instNo = 0;
    while (in >> w) {
        // rfind from position 0 matches at the start of the word alone. board= and inst= may stand
        // anywhere after the command word, and when one is repeated the last number counts.
        if (w.rfind("board=", 0) == 0) {
            if (!ParseLong(w.substr(6), &boardNo)) return "ERR bad board number";
            a.boardNamed = true;
        } else if (w.rfind("inst=", 0) == 0) {
            if (!ParseLong(w.substr(5), &instNo)) return "ERR bad instance number";
        } else {
            a.words.push_back(w);
        }
    }
    // Tested as a signed number before the cast, so a negative one cannot turn into a large index.
    // With no boards at all even the default 0 is refused here.
    if (boardNo < 0 || boardNo >= static_cast<long long>(sim.boards.size())) return "ERR no such board";
    Board& b = *sim.boards[static_cast<size_t>(boardNo)];
    // The instance is checked against the chosen board for every command, including those that
    // ignore it.
    if (instNo < 0 || instNo >= static_cast<long long>(b.modules.size())) return "ERR no such instance";
    for (const Command& c : kCommands) {
        if (word != c.word) continue;
        a.t = {&b, &b.modules[static_cast<size_t>(instNo)]};
        // One reading of the clock serves the whole command, so all parts of an answer refer to
        // the same moment.
        a.now = SteadyMs();
        if (c.scope == Scope::AllBoards) {
            // Fault switches are atomics of their own: no board lock is taken.
            if (a.boardNamed) a.boards.push_back(&b);
            else
                for (auto& each : sim.boards) a.boards.push_back(each.get());
            return c.fn(sim, a);
        }
        // Taken for the command's board alone, so the functions called from here must not lock mu
        // again.
        std::lock_guard<std::mutex> lock(b.mu);
        std::string answer = c.fn(sim, a);
        // Sent after commands that only show state too, so a waiter has to test its condition
        // again after waking.
        b.changed.notify_all();
        return answer;
    }
    return "ERR unknown command: " + word + " (try help)";
}

}  // namespace horixsim
