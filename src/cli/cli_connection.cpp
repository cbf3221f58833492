// SPDX-License-Identifier: MIT
// Opens and closes the board or serial connection for one run of lumetractl.
#include "cli_connection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <unistd.h>

#include "audited_connection.h"
#include "board_module_connection.h"
#include "daemon_module_connection.h"
#include "daemon_route.h"
#include "serial_module_connection.h"
#include "ssh_daemon_link.h"

namespace lumetra::cli {
namespace {

constexpr const char* kBound = "--timeout";

struct DeadlineState {
    Clock* clock = nullptr;  // null: not armed
    Clock::TimePoint startOnClock{};
    std::chrono::steady_clock::time_point startReal{};
    Clock::Ms bound{0};
    std::string words;
    bool passed = false;
    int restoring = 0;
    int callerStops = 0;
    int inFlight = 0;
    std::vector<std::string> notDone;
};

DeadlineState& State() {
    static DeadlineState state;
    return state;
}

Clock::Ms Elapsed(DeadlineState& d) {
    using std::chrono::duration_cast;
    const auto onClock = duration_cast<Clock::Ms>(d.clock->Now() - d.startOnClock);
    const auto real = duration_cast<Clock::Ms>(std::chrono::steady_clock::now() - d.startReal);
    return std::max(onClock, real);
}

// Refuses every new exchange once the deadline holds; what it refused is told at the end.
class DeadlineConnection final : public ModuleConnection {
public:
    explicit DeadlineConnection(std::unique_ptr<ModuleConnection> inner) : inner_(std::move(inner)) {}

    Capabilities Abilities() const override { return inner_->Abilities(); }
    std::string Label() const override { return inner_->Label(); }
    LinkWords Words() const override { return inner_->Words(); }
    Outcome Read(ReadId read, ModuleRecords& records) override {
        if (Deadline::Holding()) return Refused("reads of the module");
        const Outcome outcome = inner_->Read(read, records);
        // A read whose wait the deadline cut short: its failure is the time-out's.
        if (!outcome && Deadline::Holding()) Deadline::NotDone("reads of the module");
        return outcome;
    }
    Outcome Write(WriteId write, const ModuleRecords& records) override {
        if (Deadline::Holding()) return Refused("writes to the module");
        Deadline::InFlight inFlight;
        return inner_->Write(write, records);
    }
    Outcome Run(ModuleCommand command) override {
        if (Deadline::Holding()) return Refused("module commands");
        Deadline::InFlight inFlight;
        return inner_->Run(command);
    }
    bool Lost() const override { return inner_->Lost(); }
    std::string DownReason() const override { return inner_->DownReason(); }
    LinkStep Recover() override {
        if (Deadline::Holding()) return inner_->Lost() ? LinkStep::StillDown : LinkStep::Sound;
        return inner_->Recover();
    }
    void Drain() override { inner_->Drain(); }
    bool WaitForTimeOfDay(std::chrono::milliseconds bound) override {
        return inner_->WaitForTimeOfDay(std::min(bound, Deadline::Holding() ? Clock::Ms(0) : Deadline::Left()));
    }
    std::optional<TimeOfDay> LastTimeOfDay() const override { return inner_->LastTimeOfDay(); }
    Outcome CountInstances(std::uint32_t& count) override {
        if (Deadline::Holding()) return Refused("the count of instances");
        return inner_->CountInstances(count);
    }
    void SelectInstance(std::uint32_t instance) override { inner_->SelectInstance(instance); }
    std::optional<BoardAccess> Board() override { return inner_->Board(); }
    Outcome Close() override { return inner_->Close(); }

private:
    Outcome Refused(const char* what) {
        Deadline::NotDone(what);
        return Outcome::NotSent(Abilities().Has(Capability::BoardCalls) ? Transport::Board : Transport::Serial,
                                kBound);
    }

    std::unique_ptr<ModuleConnection> inner_;
};

}  // namespace

void Deadline::Arm(Clock& clock, Clock::Ms bound, std::string words) {
    DeadlineState& d = State();
    d.clock = &clock;
    d.startOnClock = clock.Now();
    d.startReal = std::chrono::steady_clock::now();
    d.bound = bound;
    d.words = std::move(words);
    d.passed = false;
    d.restoring = 0;
    d.callerStops = 0;
    d.notDone.clear();
}

bool Deadline::Armed() { return State().clock != nullptr; }

bool Deadline::Passed() {
    DeadlineState& d = State();
    if (d.clock == nullptr) return false;
    if (!d.passed && Elapsed(d) >= d.bound) d.passed = true;
    return d.passed;
}

Clock::Ms Deadline::Left() {
    DeadlineState& d = State();
    if (d.clock == nullptr) return Clock::Ms::max();
    if (Passed()) return Clock::Ms(0);
    return d.bound - Elapsed(d);
}

Deadline::Restoring::Restoring() { ++State().restoring; }
Deadline::Restoring::~Restoring() { --State().restoring; }

Deadline::CallerStops::CallerStops() { ++State().callerStops; }
Deadline::CallerStops::~CallerStops() { --State().callerStops; }

Deadline::InFlight::InFlight() { ++State().inFlight; }
Deadline::InFlight::~InFlight() { --State().inFlight; }

bool Deadline::Holding() { return State().restoring == 0 && State().callerStops == 0 && Passed(); }

void Deadline::NotDone(const std::string& what) {
    auto& list = State().notDone;
    if (std::find(list.begin(), list.end(), what) == list.end()) list.push_back(what);
}

int Deadline::Finish(int status) {
    DeadlineState& d = State();
    if (d.clock == nullptr || !d.passed || d.notDone.empty()) return status;
    std::string list;
    for (const auto& w : d.notDone) list += (list.empty() ? "" : ", ") + w;
    std::fflush(stdout);
    std::fprintf(stderr, "lumetractl: %s ran out; not done: %s\n", d.words.c_str(), list.c_str());
    return 1;
}

namespace {
// Whether the waits under way now end with the deadline.
bool WaitsCut() {
    const DeadlineState& d = State();
    return d.clock != nullptr && d.restoring == 0 && d.inFlight == 0;
}
}  // namespace

void DeadlineClock::SleepFor(Ms d) {
    if (!WaitsCut()) return inner_.SleepFor(d);
    const Ms left = Deadline::Left();
    if (left.count() > 0) inner_.SleepFor(std::min(d, left));
}

bool DeadlineClock::WaitReadable(int fd, Ms timeout) {
    if (!WaitsCut() || State().callerStops > 0) return inner_.WaitReadable(fd, timeout);
    return inner_.WaitReadable(fd, std::min(timeout, Deadline::Left()));
}

bool DeadlineClock::RanOut() { return State().inFlight == 0 && Deadline::Holding(); }

Capabilities Connection::Offered(const ConnectionOptions& o) {
    return o.serialPort.empty() ? BoardModuleConnection::Offered() : SerialModuleConnection::Offered();
}

namespace {
// A board call waits for its reply up to the library's bound (HORIX_REPLY_TIMEOUT_MS, read when
// the board is opened; 10 s when unset). A command with less time left than that opens the board
// with what is left, so that neither the open nor any call of a hung board outlasts it by much.
void BoundBoardCallsByDeadline() {
    if (!Deadline::Armed()) return;
    constexpr const char* kReplyBoundVariable = "HORIX_REPLY_TIMEOUT_MS";
    long long bound = 10000;
    if (const char* set = std::getenv(kReplyBoundVariable); set != nullptr && *set != '\0') {
        char* end = nullptr;
        const long long ms = std::strtoll(set, &end, 10);
        if (end != nullptr && *end == '\0' && ms > 0) bound = ms;
    }
    const long long left = std::max<long long>(1, Deadline::Left().count());
    if (left < bound) ::setenv(kReplyBoundVariable, std::to_string(left).c_str(), 1);
}
}  // namespace

bool Connection::Open(const ConnectionOptions& o) {
    const lumetrad::ModuleName module =
        o.serialPort.empty() ? BoardModule(o.board, o.instance) : SerialModule(o.serialPort);
    // Another host's module is its lumetrad's, through ssh; ssh may ask a person at a terminal
    // for a passphrase, never a run without one.
    std::optional<Opened> through;
    if (!o.host.empty())
        through = DaemonModuleConnection::Open(std::make_unique<SshDaemonLink>(o.host, isatty(STDIN_FILENO) == 0),
                                               module, Offered(o), clock_, o.daemonReads);
    else
        through = OpenThroughDaemon(module, o.direct, Offered(o), clock_, o.daemonReads);
    if (!through && o.serialPort.empty()) BoundBoardCallsByDeadline();
    // Every write and command of the run is logged to the system log (by lumetrad for its own).
    Opened opened = through ? std::move(*through)
                            : AuditedConnection::Wrap(o.serialPort.empty()
                                                          ? BoardModuleConnection::Open(o.board, o.instance, clock_)
                                                          : SerialModuleConnection::Open(o.serialPort, clock_));
    if (!opened.problem.empty() || !opened.connection) {
        problem_ = opened.problem;
        openStatus_ = opened.status;
        // Opened with what was left of the command's time: its failure may be the time-out's.
        if (Deadline::Passed()) Deadline::NotDone("opening the module");
        std::fprintf(stderr, "lumetractl: %s\n", opened.problem.c_str());
        return false;
    }
    if (through) daemon_ = static_cast<DaemonModuleConnection*>(opened.connection.get());
    module_ = std::make_unique<DeadlineConnection>(std::move(opened.connection));
    return true;
}

void Connection::Close() {
    daemon_ = nullptr;
    module_.reset();
}

}  // namespace lumetra::cli
