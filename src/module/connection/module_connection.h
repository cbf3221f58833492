// SPDX-License-Identifier: MIT
// One connection to a PTP module, whatever carries it: read a group's records, write a group,
// send a command, and say what the carrier can do. The board implementation goes through the
// board library (board_module_connection.h), the serial one over the module's own line
// (serial_module_connection.h); nobody else knows which one it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "horix.h"
#include "module_groups.h"

namespace lumetra {

// What carries the exchanges; only failure texts and the implementations look at it.
enum class Transport { Board, Serial };

// What one exchange came to: ok, or the call that failed with its status.
struct Outcome {
    Transport transport = Transport::Board;
    const char* call = nullptr;  // the failing call ("HORIX_PTR_getUnitSettings"); null when ok
    int status = 0;              // the library's status, or a ChannelStatus on the serial line
    bool unsupported = false;    // the carrier has no such call; nothing was sent
    // The field whose value the module sent out of its form or range ("priority1"), and that
    // value as it came (cut); null and empty otherwise.
    const char* field = nullptr;
    char value[33]{};

    bool Ok() const { return call == nullptr; }
    explicit operator bool() const { return Ok(); }

    static Outcome Done(Transport t) { return Outcome{t, nullptr, 0, false}; }
    static Outcome Failed(Transport t, const char* call, int status) { return Outcome{t, call, status, false}; }
    static Outcome Unsupported(Transport t, const char* what) { return Outcome{t, what, 0, true}; }
    // Not sent at all: the bound `bound` of the caller's ran out first ("--timeout"); its text
    // is "not sent: --timeout ran out".
    static constexpr int kNotSent = -1;
    static Outcome NotSent(Transport t, const char* bound) { return Outcome{t, bound, kNotSent, false}; }
    // Refused before anything was sent by the one who carries it (lumetrad: "writes and
    // commands need group lumetra-admin"); `why` is the whole text.
    static constexpr int kRefused = -2;
    static Outcome Refused(Transport t, const char* why) { return Outcome{t, why, kRefused, false}; }
};

// "HORIX_PTR_getUnitSettings failed, status 14: a device control request failed",
// "GetUnitSettings: no reply from the module", "GetUnitSettings: the module sent an invalid
// priority1 (\"700\")": the one wording of a failure for people.
std::string FailureText(const Outcome& outcome);
// "status 14: a device control request failed" and the like.
std::string StatusMeaning(int status);

// What only some carriers can do.
enum class Capability : std::uint32_t {
    ClockProperties = 1u << 0,  // the module's clock properties can be read
    BoardCalls = 1u << 1,       // the board's own calls: clock, state, references, events, images, board reset
    PortStateAck = 1u << 2,     // the port state can be acknowledged
    LocalTimescale = 1u << 3,   // LOCAL can be written as the time-of-day time scale
    ReadsOnRequest = 1u << 4,   // reads are slow: values are read when asked for, not every second
    TimeOfDayReport = 1u << 5,  // the module reports its time of day unasked
    SeparatorsInTexts = 1u << 6,  // texts may hold ',' and ';'
};

class Capabilities {
public:
    constexpr Capabilities() = default;
    constexpr Capabilities(std::initializer_list<Capability> list) {
        for (Capability c : list) bits_ |= static_cast<std::uint32_t>(c);
    }
    constexpr bool Has(Capability c) const { return (bits_ & static_cast<std::uint32_t>(c)) != 0; }
    constexpr Capabilities With(Capability c) const {
        Capabilities more = *this;
        more.bits_ |= static_cast<std::uint32_t>(c);
        return more;
    }

private:
    std::uint32_t bits_ = 0;
};

// The module commands that carry no record.
enum class ModuleCommand { ColdReset, HotReset, FactoryReset, SaveToRom, Reinit, AckPortState };

// One step of keeping the connection up, as a status line shows it.
enum class LinkStep { Sound, Reopened, StillDown };

// How the status line names the connection and its recovery ("Serial port ttyS0", "opening it
// again at the next read").
struct LinkWords {
    std::string name;      // "Board connection", "Serial port /dev/ttyS0"
    std::string recovery;  // "opening it again every second"
};

// The board's own calls: the handle and the PTP instance, valid on the connection's thread
// until the next Recover or Close.
struct BoardAccess {
    HORIX_BoardObj* board = nullptr;
    std::uint32_t instance = 0;
};

// The module's last time-of-day report, where the carrier has one.
struct TimeOfDay {
    int year = 0, dayOfYear = 0, hour = 0, minute = 0, second = 0;
    int timescale = 0;      // UTC, TAI, GPS, LOCAL as 0..3
    std::string lock;       // the report's lock state text
    std::string extra;      // its further text
};

// A connection is used from one thread at a time: the thread that owns it opens, uses and
// closes it (the desktop program's worker, the command line's main thread, an exporter poller).
class ModuleConnection {
public:
    virtual ~ModuleConnection() = default;

    virtual Capabilities Abilities() const = 0;
    bool Can(Capability c) const { return Abilities().Has(c); }
    // The connection as the user chose it: "0-0" (board and instance) or the port name.
    virtual std::string Label() const = 0;
    virtual LinkWords Words() const = 0;

    // Fills the member of `records` that `read` delivers; on failure that member is untouched.
    virtual Outcome Read(ReadId read, ModuleRecords& records) = 0;
    // Writes the record of `write` taken from `records`.
    virtual Outcome Write(WriteId write, const ModuleRecords& records) = 0;
    virtual Outcome Run(ModuleCommand command) = 0;

    // Whether the connection is down (the library gave up on the board, the port failed or
    // could not be opened).
    virtual bool Lost() const = 0;
    // Why a connection that is down is down, for people ("busy: another program holds it");
    // empty while it is up or where the carrier cannot tell.
    virtual std::string DownReason() const { return {}; }
    // Opens a lost connection again, at most one open per call; a sound one is left alone.
    virtual LinkStep Recover() = 0;
    // Takes in what arrived unasked and never waits.
    virtual void Drain() {}
    // Waits up to `bound` for the next time-of-day report; false when none came or the carrier
    // has none.
    virtual bool WaitForTimeOfDay(std::chrono::milliseconds bound) { (void)bound; return false; }
    virtual std::optional<TimeOfDay> LastTimeOfDay() const { return std::nullopt; }
    // A board may carry several PTP modules (instances); reads, writes and commands go to the
    // selected one. A serial line reaches exactly one.
    virtual Outcome CountInstances(std::uint32_t& count) {
        count = 1;
        return Outcome::Done(Transport::Serial);
    }
    virtual void SelectInstance(std::uint32_t instance) { (void)instance; }
    // The board's own calls, where the carrier has them (Capability::BoardCalls).
    virtual std::optional<BoardAccess> Board() { return std::nullopt; }

    // Closes the connection; the status of the close (0 when fine or already closed).
    virtual Outcome Close() = 0;
};

// The one pass of opening a connection: the connection, or why it could not be opened.
struct Opened {
    std::unique_ptr<ModuleConnection> connection;
    std::string problem;  // for people: why it could not be opened ("" when it was)
    int status = 0;       // the open's status (the library's, or errno on a serial port)
};

}  // namespace lumetra
