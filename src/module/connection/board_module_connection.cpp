// SPDX-License-Identifier: MIT
// Module reads, writes and commands through the board library's PTP family.
#include "board_module_connection.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <iterator>
#include <utility>

namespace lumetra {
namespace {

// Carries module reads, writes and commands as HORIX library calls on one board handle and a
// selectable PTP instance. Read and Write map each id to its call, and Status turns the returned
// number into an Outcome naming that call. Reads work on local copies, so the caller's records
// change only on success. The connection owns the handle in board_: Open obtains it, Recover frees
// and replaces it, and Close gives it up.
constexpr Transport kBoard = Transport::Board;

// The record type is part of the signature, so pairing a get call with a record of another type in
// Fetch does not compile.
template <class Rec>
using Get = int (*)(HORIX_BoardObj*, uint32_t, Rec*);
template <class Rec>
using Set = int (*)(HORIX_BoardObj*, uint32_t, const Rec*);
using GetValue = int (*)(HORIX_BoardObj*, uint32_t, uint32_t*);
using SetValue = int (*)(HORIX_BoardObj*, uint32_t, uint32_t);

// Zero is the library's only success value; any other status goes into the failure together with
// the name of the call.
Outcome Status(const char* call, int status) {
    return status == 0 ? Outcome::Done(kBoard) : Outcome::Failed(kBoard, call, status);
}

// Fills `rec` with one get call; a failed call leaves it as it was.
template <class Rec>
Outcome Fetch(HORIX_BoardObj* b, uint32_t instance, Rec& rec, Get<Rec> get, const char* call) {
    // The copy starts with the present contents, so parts the call does not fill keep their
    // values, and a call that fails halfway leaves no half-filled record behind.
    Rec got = rec;
    const Outcome o = Status(call, get(b, instance, &got));
    if (o) rec = got;
    return o;
}

Outcome FetchValue(HORIX_BoardObj* b, uint32_t instance, int& value, GetValue get, const char* call) {
    // The library delivers an unsigned number while the records hold an int, so the value passes
    // through v and is converted only on success.
    uint32_t v = 0;
    const Outcome o = Status(call, get(b, instance, &v));
    if (o) value = static_cast<int>(v);
    return o;
}

}  // namespace

// Each doubled backslash in the literal is one character, so board 2 gives \\.\horixpci2.
std::string BoardModuleConnection::DeviceName(int index) { return "\\\\.\\horixpci" + std::to_string(index); }

std::string BoardModuleConnection::EndpointPath(int index) {
    const char* dir = std::getenv("HORIX_DEVICE_DIR");
    const std::string base = dir != nullptr && *dir != '\0' ? dir : "/run/horix";
    return base + "/horixpci" + std::to_string(index);
}

std::string BoardModuleConnection::EndpointProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    // Tested before connecting because Linux refuses a connect to an ordinary file with the same
    // error as a socket nobody listens on.
    if (!S_ISSOCK(st.st_mode)) return "not a socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing null: sun_path has 108 bytes on Linux, so 107 characters
    // fit and 108 are turned down. The address was zeroed above, which supplies that null after
    // the copy.
    if (path.size() >= sizeof address.sun_path) return std::strerror(ENAMETOOLONG);
    std::copy(path.begin(), path.end(), address.sun_path);
    // A connect that does not wait: it fails at once for a socket nobody listens on or one this
    // user may not write to, and is taken (or put off, queue full) where the service runs.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // After a successful connect errno has no meaning, so rc is looked at first. Open compares the
    // result with this exact text, so the two places must change together.
    if (rc == 0 || error == EAGAIN || error == EINPROGRESS) return "no answer";
    return std::strerror(error);
}

Opened BoardModuleConnection::Open(int index, int instance, Clock& clock, OpenFn open, CloseFn close) {
    const std::string name = DeviceName(index);
    HORIX_BoardObj* board = nullptr;
    const int rc = open(&board, name.c_str());
    if (rc != 0) {
        // The library's status says only that the open failed; the endpoint itself says why.
        const std::string path = EndpointPath(index);
        std::string why = EndpointProblem(path);
        // The endpoint itself shows no fault in this case, so the meaning of the library's status
        // is added as the better clue.
        if (why == "no answer") why += ", " + StatusMeaning(rc);
        // Reads for example "cannot open board 0 (/run/horix/horixpci0: Connection refused)"; the
        // library's status goes along as a number.
        return {nullptr, "cannot open board " + std::to_string(index) + " (" + path + ": " + why + ")", rc};
    }
    const std::string label = std::to_string(index) + "-" + std::to_string(instance);
    // The new connection owns the handle from here on. It gets the same open and close functions,
    // so a later reopen and the final close use the pair that served this open.
    return {std::make_unique<BoardModuleConnection>(name, label, board, instance, clock, open, close), {}, 0};
}

BoardModuleConnection::BoardModuleConnection(std::string name, std::string label, HORIX_BoardObj* board,
                                             int instance, Clock& clock, OpenFn open, CloseFn close)
    : name_(std::move(name)),
      label_(std::move(label)),
      board_(board),
      instance_(static_cast<std::uint32_t>(instance)),
      clock_(clock),
      open_(open),
      close_(close) {}

// After an explicit Close the handle is null, so nothing is closed twice. The status of a close
// made here is dropped, as a destructor cannot return it.
BoardModuleConnection::~BoardModuleConnection() { Close(); }

Capabilities BoardModuleConnection::Offered() {
    return {Capability::BoardCalls, Capability::LocalTimescale, Capability::SeparatorsInTexts};
}

Capabilities BoardModuleConnection::Abilities() const { return Offered(); }

LinkWords BoardModuleConnection::Words() const {
    return {"Board connection", "opening it again every second"};
}

Outcome BoardModuleConnection::Read(ReadId read, ModuleRecords& r) {
    HORIX_BoardObj* const b = board_;
    const uint32_t i = instance_;
    // Without a default case a compiler can warn when a new ReadId is not handled; a value outside
    // the list ends in "unknown read".
    switch (read) {
        case ReadId::Grandmaster:
            return Fetch(b, i, r.grandmaster, HORIX_PTR_getGrandmasterProperties, "HORIX_PTR_getGrandmasterProperties");
        case ReadId::Parent:
            return Fetch(b, i, r.parent, HORIX_PTR_getParentProperties, "HORIX_PTR_getParentProperties");
        case ReadId::Unit: {
            // The board carries the mode in a read of its own.
            HORIX_PTR_UnitSettingsObj unit = r.unit;
            if (Outcome o = Fetch(b, i, unit, HORIX_PTR_getUnitSettings, "HORIX_PTR_getUnitSettings"); !o) return o;
            uint32_t mode = 0;
            if (Outcome o = Status("HORIX_PTR_getMode", HORIX_PTR_getMode(b, i, &mode)); !o) return o;
            // Any mode other than 0 is stored as 1, so a 2 from the board also becomes 1.
            unit.mode = mode != 0 ? 1 : 0;
            // Stored only once both calls have succeeded, so a failed mode read leaves the old
            // record whole instead of pairing new settings with an old mode.
            r.unit = unit;
            return Outcome::Done(kBoard);
        }
        case ReadId::ClockQuality:
            return Fetch(b, i, r.clockQuality, HORIX_PTR_getClkQuality, "HORIX_PTR_getClkQuality");
        case ReadId::Ethernet:
            return Fetch(b, i, r.ethernet, HORIX_PTR_getEthernetItf, "HORIX_PTR_getEthernetItf");
        case ReadId::MacAddress:
            return Fetch(b, i, r.macAddress, HORIX_PTR_getMacAddr, "HORIX_PTR_getMacAddr");
        case ReadId::ModuleInfo:
            return Fetch(b, i, r.moduleInfo, HORIX_PTR_getModuleInfo, "HORIX_PTR_getModuleInfo");
        case ReadId::ResetCause:
            return FetchValue(b, i, r.resetCause, HORIX_PTR_getModuleStatus, "HORIX_PTR_getModuleStatus");
        case ReadId::UserDesc:
            return Fetch(b, i, r.userDesc, HORIX_PTR_getUserDesc, "HORIX_PTR_getUserDesc");
        case ReadId::ClockSettings:
            return Fetch(b, i, r.clockSettings, HORIX_PTR_getClockSettings, "HORIX_PTR_getClockSettings");
        case ReadId::PortSettings:
            return Fetch(b, i, r.portSettings, HORIX_PTR_getPortSettings, "HORIX_PTR_getPortSettings");
        case ReadId::PpsRisingEdge:
            return FetchValue(b, i, r.ppsRisingEdge, HORIX_PTR_getPPSRisingEdge, "HORIX_PTR_getPPSRisingEdge");
        case ReadId::PpsEnable:
            return FetchValue(b, i, r.ppsEnable, HORIX_PTR_getPPSEnabled, "HORIX_PTR_getPPSEnabled");
        case ReadId::Tod:
            return Fetch(b, i, r.tod, HORIX_PTR_getTODSettings, "HORIX_PTR_getTODSettings");
        case ReadId::TimeProperties:
            return Fetch(b, i, r.timeProperties, HORIX_PTR_getTimeProperties, "HORIX_PTR_getTimeProperties");
        case ReadId::PortState:
            return Fetch(b, i, r.portState, HORIX_PTR_getPortState, "HORIX_PTR_getPortState");
        case ReadId::ClockProperties:
            // The board library has no read of these values.
            return Outcome::Unsupported(kBoard, "clock properties (serial only)");
    }
    return Outcome::Unsupported(kBoard, "unknown read");
}

Outcome BoardModuleConnection::Write(WriteId write, const ModuleRecords& r) {
    HORIX_BoardObj* const b = board_;
    const uint32_t i = instance_;
    switch (write) {
        case WriteId::None: break;
        case WriteId::Ethernet: {
            // The caller's record is const, so what must not be sent is cleared in a copy. The
            // other cases that adjust a record do the same.
            HORIX_PTR_EthernetItfObj e = r.ethernet;
            std::fill(std::begin(e.currentIp), std::end(e.currentIp), 0);  // read-only on the module
            return Status("HORIX_PTR_setEthernetItf", HORIX_PTR_setEthernetItf(b, i, &e));
        }
        case WriteId::MacAddress: {
            HORIX_PTR_MacAddrObj m = r.macAddress;
            std::fill(std::begin(m.reserved), std::end(m.reserved), 0);
            // Ends the password within its array in any case; one that fills the array completely
            // loses its last character.
            m.password[sizeof m.password - 1] = '\0';
            return Status("HORIX_PTR_setMacAddr", HORIX_PTR_setMacAddr(b, i, &m));
        }
        case WriteId::Unit: {
            // If the settings are refused, the mode is not sent and the wait is skipped.
            if (Outcome o = Status("HORIX_PTR_setUnitSettings", HORIX_PTR_setUnitSettings(b, i, &r.unit)); !o)
                return o;
            // The module takes the mode only a while after the unit settings.
            clock_.SleepFor(Clock::Ms(500));
            // A failure here comes after the settings were accepted, so the write may have taken
            // effect in part; the Outcome names the mode call.
            return Status("HORIX_PTR_setMode", HORIX_PTR_setMode(b, i, static_cast<uint32_t>(r.unit.mode)));
        }
        case WriteId::ClockSettings:
            return Status("HORIX_PTR_setClockSettings", HORIX_PTR_setClockSettings(b, i, &r.clockSettings));
        case WriteId::PortSettings:
            return Status("HORIX_PTR_setPortSettings", HORIX_PTR_setPortSettings(b, i, &r.portSettings));
        case WriteId::PpsRisingEdge:
            // The record holds an int, and any value other than 0 is sent as 1, so 7 switches to 1
            // as well.
            return Status("HORIX_PTR_setPPSRisingEdge", HORIX_PTR_setPPSRisingEdge(b, i, r.ppsRisingEdge != 0 ? 1 : 0));
        case WriteId::PpsEnable:
            return Status("HORIX_PTR_setPPSEnabled", HORIX_PTR_setPPSEnabled(b, i, r.ppsEnable != 0 ? 1 : 0));
        case WriteId::Tod:
            return Status("HORIX_PTR_setTODSettings", HORIX_PTR_setTODSettings(b, i, &r.tod));
        case WriteId::PortState: {
            // Only the port number and the enable flag are taken from the record; changes to its
            // portState or link have no effect on what is sent.
            const HORIX_PTR_PortStateObj s{.portNumber = r.portState.portNumber, .enable = r.portState.enable,
                                           .portState = 0, .link = 0};
            return Status("HORIX_PTR_setPortState", HORIX_PTR_setPortState(b, i, &s));
        }
        case WriteId::UserDesc: {
            HORIX_PTR_UserDescObj d = r.userDesc;
            // Both texts are cut to end inside their arrays, so a name without a closing null
            // cannot run on into what follows it.
            d.name[sizeof d.name - 1] = '\0';
            d.location[sizeof d.location - 1] = '\0';
            return Status("HORIX_PTR_setUserDesc", HORIX_PTR_setUserDesc(b, i, &d));
        }
    }
    return Outcome::Unsupported(kBoard, "no write");
}

Outcome BoardModuleConnection::Run(ModuleCommand command) {
    switch (command) {
        case ModuleCommand::ColdReset:
        case ModuleCommand::HotReset:
        case ModuleCommand::FactoryReset: {
            // The three resets share one library call and differ only in the kind passed to it.
            const uint32_t kind = command == ModuleCommand::ColdReset  ? HORIX_RESET_COLD
                                  : command == ModuleCommand::HotReset ? HORIX_RESET_HOT
                                                                       : HORIX_RESET_FACTORY;
            return Status("HORIX_PTR_resetModule", HORIX_PTR_resetModule(board_, instance_, kind));
        }
        case ModuleCommand::SaveToRom:
            return Status("HORIX_PTR_saveSettingsToROM", HORIX_PTR_saveSettingsToROM(board_, instance_));
        case ModuleCommand::Reinit:
            return Status("HORIX_PTR_reinitModule", HORIX_PTR_reinitModule(board_, instance_));
        case ModuleCommand::AckPortState:
            break;
    }
    return Outcome::Unsupported(kBoard, "port state acknowledge (serial only)");
}

// A null handle comes from a failed reopen or from Close, so Recover called after Close opens the
// board again.
bool BoardModuleConnection::Lost() const { return board_ == nullptr || board_->hDevice < 0; }

// The name and the instance outlast the reopen, so later calls go to the same PTP instance as
// before.
LinkStep BoardModuleConnection::Recover() {
    if (!Lost()) return LinkStep::Sound;
    // A broken handle only needs freeing: the library sends nothing on a closed connection.
    if (board_ != nullptr) close_(board_);
    // Cleared at once so that the member does not keep pointing to the freed handle while the new
    // open runs.
    board_ = nullptr;
    HORIX_BoardObj* fresh = nullptr;
    // A failed open counts as no handle, whatever it left in fresh; Lost then stays true and the
    // next Recover tries again.
    if (open_(&fresh, name_.c_str()) != 0) fresh = nullptr;
    board_ = fresh;
    return board_ == nullptr ? LinkStep::StillDown : LinkStep::Reopened;
}

Outcome BoardModuleConnection::CountInstances(std::uint32_t& count) {
    uint32_t n = 0;
    const Outcome o = Status("HORIX_PTR_getNumInst", HORIX_PTR_getNumInst(board_, &n));
    // On failure count keeps the caller's value, so the Outcome has to be checked before it is
    // used.
    if (o) count = n;
    return o;
}

// Lends the handle without giving up ownership. Recover and Close free it, so it must not be kept
// across either of them.
std::optional<BoardAccess> BoardModuleConnection::Board() { return BoardAccess{board_, instance_}; }

Outcome BoardModuleConnection::Close() {
    if (board_ == nullptr) return Outcome::Done(kBoard);
    // The member is emptied before the close call, so a second Close or the destructor finds null
    // even when the library reports a failure.
    HORIX_BoardObj* b = std::exchange(board_, nullptr);
    return Status("HORIX_close", close_(b));
}

}  // namespace lumetra
