// Control commands: references, holdover, sync, port state, offsets and fault switches.
#include "control_commands.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace horixsim {

namespace {

struct Target {
    Board* board = nullptr;
    ModuleState* module = nullptr;
};

struct Args {
    std::vector<std::string> words;  // after the command word, without board= and inst=
    Target t;
    int64_t now;
};

bool ParseOnOff(const std::string& s, bool* on) {
    if (s == "on" || s == "1" || s == "yes") return *on = true, true;
    if (s == "off" || s == "0" || s == "no") return *on = false, true;
    return false;
}

bool ParseLong(const std::string& s, long long* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtoll(s.c_str(), &end, 0);
    return *end == '\0';
}

const char* kStateWords[] = {"INITIALIZING", "FAULTY",  "DISABLED",     "LISTENING", "PRE_MASTER",
                             "MASTER",       "PASSIVE", "UNCALIBRATED", "SLAVE"};

using Fn = std::string (*)(Sim&, Args&);

std::string Ref(Sim&, Args& a) {
    if (a.words.empty() || a.words.size() > 2) return "ERR usage: ref <time> [<pps>]";
    for (auto& w : a.words)
        if (w.empty() || w.size() > 4) return "ERR reference names have 1 to 4 characters";
    a.t.board->SetRefs(a.words[0].c_str(), a.words.size() > 1 ? a.words[1].c_str() : nullptr);
    return "OK";
}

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
        a.t.module->Restart(a.now);
        return "OK";
    }
    for (int i = 0; i < 9; ++i) {
        if (a.words[0] == kStateWords[i] || a.words[0] == std::to_string(i)) {
            a.t.module->PinPortState(i);
            return "OK";
        }
    }
    return "ERR unknown port state: " + a.words[0];
}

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
    a.t.module->ResetWithCause(HORIX_RESET_CAUSE_WATCHDOG, a.now);
    return "OK";
}

std::string Fault(Sim& sim, Args& a) {
    if (a.words.empty()) return "ERR usage: fault name=value ...";
    for (auto& w : a.words) {
        std::string why;
        if (!sim.faults.Apply(w, &why)) return "ERR " + why;
    }
    return "OK " + sim.faults.Describe();
}

std::string Faults_(Sim& sim, Args&) { return "OK " + sim.faults.Describe(); }

std::string Clear(Sim& sim, Args&) {
    for (const char* s : {"silent=off", "drop=0", "garble=0", "late=0", "fail=0", "error=0", "ep-late=0", "hang=off"}) {
        std::string why;
        sim.faults.Apply(s, &why);
    }
    return "OK " + sim.faults.Describe();
}

std::string Show(Sim&, Args& a) {
    Board& b = *a.t.board;
    ModuleState& m = *a.t.module;
    std::ostringstream out;
    out << "OK board=" << b.index << " time=" << std::string(b.timeRef, strnlen(b.timeRef, 4))
        << " pps=" << std::string(b.ppsRef, strnlen(b.ppsRef, 4)) << " sync=" << b.sync << " holdover=" << b.holdover
        << " freerun=" << b.freeRun << " portstate=" << kStateWords[m.PortState(a.now) % 9]
        << " offset=" << m.offsetBaseNs << " status=" << m.moduleStatus;
    // Each image's own update state: code and percentage.
    for (uint32_t kind : {0u, 1u}) {
        UpdateState u = b.update.KindState(kind, a.now);
        out << (kind == 0 ? " firmware=" : " fpga=") << u.state << "," << u.percent;
    }
    return out.str();
}

struct Command {
    const char* word;
    Fn fn;
    const char* help;
};

const Command kCommands[] = {
    {"ref", Ref, "ref <time> [<pps>]: switch the current references"},
    {"holdover", BoardFlag<&Board::SetHoldover>, "holdover on|off: enter or leave holdover"},
    {"sync", BoardFlag<&Board::SetSync>, "sync on|off: gain or lose synchronisation"},
    {"freerun", BoardFlag<&Board::SetFreeRun>, "freerun on|off"},
    {"portstate", PortState, "portstate <word|code|auto>: pin the port state, or let it walk"},
    {"offset", Number<0>, "offset <ns>: offset from master"},
    {"delay", Number<1>, "delay <ns>: mean path delay"},
    {"status", Number<2>, "status <code>: module status (reset cause)"},
    {"gm-class", Number<3>, "gm-class <n>: grandmaster clock class"},
    {"steps", Number<4>, "steps <n>: steps removed"},
    {"link", Link, "link on|off"},
    {"watchdog", Watchdog, "watchdog: the module restarts after a watchdog time-out"},
    {"fault", Fault, "fault name=value ...: set fault switches"},
    {"faults", Faults_, "faults: show the fault switches"},
    {"clear", Clear, "clear: every fault switch off"},
    {"show", Show, "show: board and module state"},
};

}  // namespace

std::string RunControl(Sim& sim, const std::string& line) {
    std::istringstream in(line);
    std::string word, w;
    in >> word;
    if (word.empty()) return "ERR empty command";
    if (word == "help") {
        std::string all = "OK";
        for (const Command& c : kCommands) all += std::string(" | ") + c.help;
        return all;
    }
    Args a;
    long long boardNo = 0, instNo = 0;
    while (in >> w) {
        if (w.rfind("board=", 0) == 0) {
            if (!ParseLong(w.substr(6), &boardNo)) return "ERR bad board number";
        } else if (w.rfind("inst=", 0) == 0) {
            if (!ParseLong(w.substr(5), &instNo)) return "ERR bad instance number";
        } else {
            a.words.push_back(w);
        }
    }
    if (boardNo < 0 || boardNo >= static_cast<long long>(sim.boards.size())) return "ERR no such board";
    Board& b = *sim.boards[static_cast<size_t>(boardNo)];
    if (instNo < 0 || instNo >= static_cast<long long>(b.modules.size())) return "ERR no such instance";
    for (const Command& c : kCommands) {
        if (word != c.word) continue;
        std::lock_guard<std::mutex> lock(b.mu);
        a.t = {&b, &b.modules[static_cast<size_t>(instNo)]};
        a.now = SteadyMs();
        std::string answer = c.fn(sim, a);
        b.changed.notify_all();
        return answer;
    }
    return "ERR unknown command: " + word + " (try help)";
}

}  // namespace horixsim
