// SPDX-License-Identifier: MIT
// The command line's connection to the module: a board instance or a serial port.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "daemon_module_connection.h"
#include "module_connection.h"

namespace lumetra {
class DaemonModuleConnection;
}

namespace lumetra::cli {

// The whole command's time-out (--timeout), one per run. Once it has run out, the waits between
// calls end at once and no further read, write or command is sent; a call in flight ends within
// its own bound. Time is the program's clock (tests drive it) or the real one, whichever is
// further: the library's calls take real time whatever the clock.
class Deadline {
public:
    // Starts the bound now; `words` name it in messages ("--timeout 5s").
    static void Arm(Clock& clock, Clock::Ms bound, std::string words);
    static bool Armed();
    // Whether it has run out (stays so once it has).
    static bool Passed();
    // What is left of it; zero once it has run out, the most there is when not armed.
    static Clock::Ms Left();
    // While one lives, the deadline holds nothing back: what was written is being put back.
    class Restoring {
    public:
        Restoring();
        ~Restoring();
        Restoring(const Restoring&) = delete;
        Restoring& operator=(const Restoring&) = delete;
    };
    // While one lives, the caller stops at the deadline itself (config apply, at its own safe
    // points): calls go on being sent, so that nothing is left half done between them.
    class CallerStops {
    public:
        CallerStops();
        ~CallerStops();
        CallerStops(const CallerStops&) = delete;
        CallerStops& operator=(const CallerStops&) = delete;
    };
    // While one lives, a write or command already sent finishes: its waits keep their bound, so
    // that it is answered (or known unanswered) rather than left half done.
    class InFlight {
    public:
        InFlight();
        ~InFlight();
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
    };
    // Run out, and neither restoring nor left to the caller: nothing new may start.
    static bool Holding();
    // Something not done because the time ran out ("read of the unit group"), said once.
    static void NotDone(const std::string& what);
    // After the command: when the time ran out and something was not done, says so on standard
    // error and gives 1; else `status`.
    static int Finish(int status);
};

// The program's clock with the deadline's cut: a wait ends when the deadline runs out, a wait
// for a read's reply too. The waits of a write in flight, of putting back and of a caller that
// stops by itself keep their bound.
class DeadlineClock final : public Clock {
public:
    explicit DeadlineClock(Clock& inner) : inner_(inner) {}
    TimePoint Now() override { return inner_.Now(); }
    void SleepFor(Ms d) override;
    bool WaitReadable(int fd, Ms timeout) override;
    bool RanOut() override;

private:
    Clock& inner_;
};

struct ConnectionOptions {
    int board = 0;
    int instance = 0;
    std::string serialPort;  // empty: through the board
    bool direct = false;     // open the module itself even where lumetrad serves it
    std::string host;        // [user@]host: that host's lumetrad, through ssh; empty: this host
    // Through lumetrad, reads take its last poll (what shows values costs the module nothing
    // more); what writes reads the module itself, before and after.
    DaemonReads daemonReads = DaemonReads::Fresh;
};

class Connection {
public:
    // `clock` paces the serial replies; it must outlive the connection.
    explicit Connection(Clock& clock) : clock_(clock) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // What the connection these options choose can do, known before it is opened, so that
    // every refusal comes before anything is opened or sent.
    static Capabilities Offered(const ConnectionOptions& options);

    // Opens the board or the port; on failure writes one line to standard error.
    bool Open(const ConnectionOptions& options);
    void Close();

    // The open connection; only valid after Open succeeded.
    ModuleConnection& Module() const { return *module_; }
    bool Can(Capability c) const { return module_ && module_->Can(c); }
    // lumetrad's connection when the module is reached through it (the board's operations go
    // to it by name); null when opened directly.
    DaemonModuleConnection* Daemon() const { return daemon_; }
    std::string Label() const { return module_ ? module_->Label() : std::string(); }
    // Why the last Open failed, and its status (the library's, or errno on a serial port).
    const std::string& Problem() const { return problem_; }
    int OpenStatus() const { return openStatus_; }

private:
    Clock& clock_;
    std::unique_ptr<ModuleConnection> module_;
    DaemonModuleConnection* daemon_ = nullptr;  // within module_
    std::string problem_;
    int openStatus_ = 0;
};

}  // namespace lumetra::cli
