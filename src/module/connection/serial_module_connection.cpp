// SPDX-License-Identifier: MIT
// Module reads, writes and commands over the module's serial line.
#include "serial_module_connection.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "module_channel.h"
#include "reply_values.h"

namespace lumetra {
namespace {

// Carries out reads, writes and commands as single requests on a ModuleChannel and turns the
// status of each into an Outcome through Status. Open builds the channel and gives it a link to
// the port, whether or not the port opened, so Lost, DownReason and Recover have a link to ask and
// to open later. Reads reach the caller's records only after success, and writes that need tidying
// work on copies. The channel is the state the methods share, and Close frees only its link.
constexpr Transport kSerial = Transport::Serial;

// Groups the errno values a user can act on into a few phrases; the rest get the system's own
// text. ENOENT, ENODEV and ENXIO all come out as "no such port".
std::string PortOpenReason(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return "no such port";
        case EBUSY: return "busy: another program holds it";
        case ENOTTY: return "not a terminal";
        case EACCES:
        case EPERM: return "permission denied";
        default: return std::strerror(error);
    }
}

// The channel reports nothing itself: the connection's outcomes say it all.
Notifier& Silent() {
    // Static, so the notifier the channels are given is not tied to the life of any one
    // connection.
    static SilentNotifier silent;
    return silent;
}

// Pointer to a channel method that fills a Rec and returns a status. Read's fetch deduces Rec from
// the record and from the method, so pairing a record with the wrong getter does not compile.
template <class Rec>
using Get = int (ModuleChannel::*)(Rec*);

}  // namespace

// Returns a connection in every case, so callers learn of a failed open from `problem` and
// `status`, not from a null pointer. With EACCES on port X, `problem` is "cannot open serial port
// X: permission denied" and `status` is EACCES.
Opened SerialModuleConnection::Open(const std::string& port, Clock& clock) {
    auto channel = std::make_unique<ModuleChannel>(clock, Silent());
    channel->Init();
    channel->SetPortName(port);
    auto link = std::make_unique<SerialLink>(clock);
    std::string problem;
    const bool open = link->Open(port);
    // Must be read before the link is moved into the channel below, which leaves `link` null.
    const int error = open ? 0 : link->OpenError();
    if (!open) problem = "cannot open serial port " + port + ": " + PortOpenReason(error);
    // A link that did not open is handed over too. Lost treats a missing link as not lost, so
    // without it Recover would answer Sound and never try the port.
    channel->AdoptLink(std::move(link));
    return {std::make_unique<SerialModuleConnection>(std::move(channel), port), problem, error};
}

SerialModuleConnection::SerialModuleConnection(std::unique_ptr<ModuleChannel> channel, std::string port)
    : channel_(std::move(channel)), port_(std::move(port)) {}

// Within a destructor the virtual call resolves to this class's own Close, and channel_ still
// exists because members are destroyed after the body.
SerialModuleConnection::~SerialModuleConnection() { Close(); }

Capabilities SerialModuleConnection::Offered() {
    return {Capability::ClockProperties, Capability::PortStateAck, Capability::ReadsOnRequest,
            Capability::TimeOfDayReport};
}

Capabilities SerialModuleConnection::Abilities() const { return Offered(); }

LinkWords SerialModuleConnection::Words() const {
    return {"Serial port " + port_, "opening it again every second"};
}

// Builds the Outcome for a channel request that has just been made. For kInvalidValue it also
// takes the channel's last rejection, so call it right after the request, before another one can
// replace that rejection.
Outcome SerialModuleConnection::Status(const char* call, int status) const {
    if (status == ChannelStatus::kOk) return Outcome::Done(kSerial);
    Outcome o = Outcome::Failed(kSerial, call, status);
    if (status == ChannelStatus::kInvalidValue) {
        const Rejection& why = channel_->LastRejection();
        o.field = why.field;
        // The value is copied into the outcome's own array, while `field` stays a pointer to the
        // rejection's text.
        reply::CopyText(why.value.c_str(), o.value, sizeof o.value);
    }
    return o;
}

Outcome SerialModuleConnection::Read(ReadId read, ModuleRecords& r) {
    ModuleChannel& c = *channel_;
    // Fields the line does not carry stay as they were.
    auto fetch = [this]<class Rec>(Rec& rec, Get<Rec> get, const char* call) {
        // The getter fills a copy, so a request that fails halfway leaves the caller's record
        // untouched, as ModuleConnection::Read promises.
        Rec got = rec;
        const Outcome o = Status(call, ((*channel_).*get)(&got));
        if (o) rec = got;
        return o;
    };
    // There is no default case: a value outside the enumeration drops out of the switch to the
    // Unsupported return at the end.
    switch (read) {
        case ReadId::Grandmaster: return fetch(r.grandmaster, &ModuleChannel::GetGmProperties, "GetGmProperties");
        case ReadId::Parent: return fetch(r.parent, &ModuleChannel::GetParentProperties, "GetParentProperties");
        case ReadId::Unit: return fetch(r.unit, &ModuleChannel::GetUnitSettings, "GetUnitSettings");
        case ReadId::ClockQuality: return fetch(r.clockQuality, &ModuleChannel::GetClockQuality, "GetClkQuality");
        case ReadId::Ethernet: return fetch(r.ethernet, &ModuleChannel::GetEthernetItf, "GetEthernetItf");
        case ReadId::MacAddress: return fetch(r.macAddress, &ModuleChannel::GetMacAddr, "GetMacAddr");
        case ReadId::ModuleInfo: return fetch(r.moduleInfo, &ModuleChannel::GetVersion, "GetVersion");
        // A plain int instead of a record, but the same rule as in fetch: the caller's value
        // changes only when the request succeeded.
        case ReadId::ResetCause: {
            int v = 0;
            const Outcome o = Status("GetModuleStatus", c.GetModuleStatus(&v));
            if (o) r.resetCause = v;
            return o;
        }
        case ReadId::UserDesc: return fetch(r.userDesc, &ModuleChannel::GetUserDesc, "GetUserDesc");
        case ReadId::ClockSettings:
            return fetch(r.clockSettings, &ModuleChannel::GetClockSettings, "GetClockSettings");
        case ReadId::PortSettings: return fetch(r.portSettings, &ModuleChannel::GetPortSettings, "GetPortSettings");
        case ReadId::PpsRisingEdge: {
            int v = 0;
            // One channel call serves both pulse settings: enable is the first pointer, rising
            // edge the second. Each of the two reads passes null for the one it does not want.
            const Outcome o = Status("GetPpsSettings", c.GetPpsSettings(nullptr, &v));
            if (o) r.ppsRisingEdge = v;
            return o;
        }
        case ReadId::PpsEnable: {
            int v = 0;
            const Outcome o = Status("GetPpsSettings", c.GetPpsSettings(&v, nullptr));
            if (o) r.ppsEnable = v;
            return o;
        }
        case ReadId::Tod: return fetch(r.tod, &ModuleChannel::GetTodSettings, "GetTodSettings");
        case ReadId::TimeProperties:
            return fetch(r.timeProperties, &ModuleChannel::GetTimeProperties, "GetTimeProperties");
        case ReadId::PortState: return fetch(r.portState, &ModuleChannel::GetPortState, "GetPortState");
        case ReadId::ClockProperties:
            return fetch(r.clockProperties, &ModuleChannel::GetClockProperties, "GetClockProperties");
    }
    return Outcome::Unsupported(kSerial, "unknown read");
}

// `r` is const, so records that need fields cleared or texts terminated are copied first.
// WriteId::None and unknown values end in Unsupported with "no write".
Outcome SerialModuleConnection::Write(WriteId write, const ModuleRecords& r) {
    ModuleChannel& c = *channel_;
    switch (write) {
        case WriteId::None: break;
        case WriteId::Ethernet: {
            HORIX_PTR_EthernetItfObj e = r.ethernet;
            std::fill(std::begin(e.currentIp), std::end(e.currentIp), 0);  // read-only on the module
            return Status("SetEthernetItf", c.SetEthernetItf(e));
        }
        case WriteId::MacAddress: {
            HORIX_PTR_MacAddrObj m = r.macAddress;
            std::fill(std::begin(m.reserved), std::end(m.reserved), 0);
            // Ends the text whatever the caller put in; a password that fills the whole array
            // loses its last character.
            m.password[sizeof m.password - 1] = '\0';
            return Status("SetMacAddr", c.SetMacAddr(m));
        }
        case WriteId::Unit: return Status("SetUnitSettings", c.SetUnitSettings(r.unit));
        case WriteId::ClockSettings: return Status("SetClockSettings", c.SetClockSettings(r.clockSettings));
        case WriteId::PortSettings: return Status("SetPortSettings", c.SetPortSettings(r.portSettings));
        case WriteId::PpsRisingEdge: {
            // Brings any nonzero value down to 1, so 5 is written as 1.
            const int v = r.ppsRisingEdge != 0 ? 1 : 0;
            return Status("SetPpsSettings", c.SetPpsSettings(nullptr, &v));
        }
        case WriteId::PpsEnable: {
            const int v = r.ppsEnable != 0 ? 1 : 0;
            return Status("SetPpsSettings", c.SetPpsSettings(&v, nullptr));
        }
        case WriteId::Tod: return Status("SetTodSettings", c.SetTodSettings(r.tod));
        case WriteId::PortState: {
            // Only the port number and the enable flag come from the caller; state and link go out
            // as 0 whatever the records hold.
            const HORIX_PTR_PortStateObj s{.portNumber = r.portState.portNumber, .enable = r.portState.enable,
                                           .portState = 0, .link = 0};
            return Status("SetPortState", c.SetPortState(s));
        }
        case WriteId::UserDesc: {
            HORIX_PTR_UserDescObj d = r.userDesc;
            // Both texts get a terminator in their last byte, so one that fills its array is cut
            // by one character.
            d.name[sizeof d.name - 1] = '\0';
            d.location[sizeof d.location - 1] = '\0';
            return Status("SetUserDesc", c.SetUserDesc(d));
        }
    }
    return Outcome::Unsupported(kSerial, "no write");
}

// The three resets report under the same call name, "Reset", so a failure text does not tell which
// kind was asked for.
Outcome SerialModuleConnection::Run(ModuleCommand command) {
    ModuleChannel& c = *channel_;
    switch (command) {
        case ModuleCommand::ColdReset: return Status("Reset", c.Reset(HORIX_RESET_COLD));
        case ModuleCommand::HotReset: return Status("Reset", c.Reset(HORIX_RESET_HOT));
        case ModuleCommand::FactoryReset: return Status("Reset", c.Reset(HORIX_RESET_FACTORY));
        case ModuleCommand::SaveToRom: return Status("SaveToRom", c.SaveToRom());
        case ModuleCommand::Reinit: return Status("Reinit", c.Reinit());
        case ModuleCommand::AckPortState: return Status("AckPortState", c.AckPortState());
    }
    return Outcome::Unsupported(kSerial, "unknown command");
}

// Without a link the answer is false: only a link that exists and is closed counts as lost.
// DownReason and Recover use the same test and have to stay in step with it.
bool SerialModuleConnection::Lost() const {
    const SerialLink* link = channel_->Link();
    return link != nullptr && !link->IsOpen();
}

std::string SerialModuleConnection::DownReason() const {
    const SerialLink* link = channel_->Link();
    if (link == nullptr || link->IsOpen()) return {};
    // The last attempt to open it says most; a port that failed under use and was not tried
    // since says only that.
    if (link->OpenError() != 0) return PortOpenReason(link->OpenError());
    return "the port failed";
}

// Makes at most one attempt, through the channel when the link reports itself lost and directly by
// port name otherwise. The result is judged by IsOpen afterwards, on the same pointer, so
// ReopenIfLost has to keep the link object in place.
LinkStep SerialModuleConnection::Recover() {
    SerialLink* link = channel_->Link();
    if (link == nullptr || link->IsOpen()) return LinkStep::Sound;
    // A port that failed, or one that was missing at the start, is tried again now.
    if (link->Lost())
        channel_->ReopenIfLost();
    else
        link->Open(port_);
    return link->IsOpen() ? LinkStep::Reopened : LinkStep::StillDown;
}

void SerialModuleConnection::Drain() { channel_->Drain(); }

bool SerialModuleConnection::WaitForTimeOfDay(std::chrono::milliseconds bound) {
    return channel_->WaitForTodReport(std::chrono::duration_cast<Clock::Ms>(bound));
}

// Date and time come from the channel's report, the time scale and the two texts from separate
// channel calls. The result is a copy, so later reports do not change it.
std::optional<TimeOfDay> SerialModuleConnection::LastTimeOfDay() const {
    const TodReport& tod = channel_->GetTodReport();
    TimeOfDay t;
    t.year = tod.year;
    t.dayOfYear = tod.dayOfYear;
    t.hour = tod.hour;
    t.minute = tod.minute;
    t.second = tod.second;
    t.timescale = channel_->TodTimescale();
    t.lock = channel_->TodStatusText();
    t.extra = channel_->TodExtraText();
    return t;
}

// The outcome is Done in every case, because freeing the link yields no status to pass on.
Outcome SerialModuleConnection::Close() {
    channel_->FreeLink();
    return Outcome::Done(kSerial);
}

}  // namespace lumetra
