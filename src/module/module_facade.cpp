// The facade's reads and writes: one transport choice per exchange, records in and out.
#include "module_facade.h"

#include <algorithm>
#include <iterator>

#include "module_channel.h"

namespace lumetra {
namespace {

// Carries out one module operation at a time over the transport the target names: a board library
// function when `serial` is false, a CModuleChannel method when it is true. ReadRecords picks the
// call for a ReadId, mostly through Fetch or FetchValue, which work on a local copy and store it
// in the caller's records only after success. The Write functions adjust a copy of the record
// where needed, then mostly go through Store. Transport statuses pass through Check, where 0 means
// success and anything else is kept per thread for LastFailure.
template <class Rec>
using BoardGet = int (*)(HORIX_BoardObj*, uint32_t, Rec*);
template <class Rec>
using BoardSet = int (*)(HORIX_BoardObj*, uint32_t, const Rec*);
template <class Rec>
using ChannelGet = int (CModuleChannel::*)(Rec*);
template <class Rec>
using ChannelSet = int (CModuleChannel::*)(const Rec&);

uint32_t Instance(const ModuleTarget& t) { return static_cast<uint32_t>(t.instance); }

// One note per thread, so exchanges on different threads do not overwrite each other's failure. A
// success does not clear it, so it belongs to a call only right after that call returned false.
thread_local FacadeFailure lastFailure;

// Notes a failed exchange for LastFailure(); gives back whether `status` was a success.
bool Check(const char* call, int status) {
    // Only the pointer of `call` is kept, so the text must outlive this note; the callers here
    // pass string literals or names from kReads.
    if (status != 0) lastFailure = {call, status};
    return status == 0;
}

// Fills `rec` through whichever transport the target names; a failed exchange is false.
template <class Rec>
bool Fetch(const ModuleTarget& t, const ReadInfo& info, Rec& rec, BoardGet<Rec> board,
           ChannelGet<Rec> channel) {
    Rec got = rec;  // fields a transport does not carry stay as they were
    // A serial target without a channel is not dereferenced: it counts as a failed call with
    // status 1.
    const bool ok = t.serial ? Check(info.channelCall, t.channel ? (t.channel->*channel)(&got) : 1)
                             : Check(info.boardCall, board(t.board, Instance(t), &got));
    // The caller's record changes only here, so a transport that fails after filling part of `got`
    // leaves no half-read record behind.
    if (ok) rec = got;
    return ok;
}

// The write counterpart of Fetch. True means the transport reported status 0; nothing is read back
// to confirm the values.
template <class Rec>
bool Store(const ModuleTarget& t, const Rec& rec, BoardSet<Rec> board, const char* boardName,
           ChannelSet<Rec> channel, const char* channelName) {
    if (t.serial) return Check(channelName, t.channel ? (t.channel->*channel)(rec) : 1);
    return Check(boardName, board(t.board, Instance(t), &rec));
}

// The board's single-value reads; in serial mode `serialRead` gives the value.
template <class SerialRead>
bool FetchValue(const ModuleTarget& t, const ReadInfo& info, int& value,
                int (*board)(HORIX_BoardObj*, uint32_t, uint32_t*), SerialRead serialRead) {
    int got = 0;
    if (t.serial) {
        if (!Check(info.channelCall, t.channel ? serialRead(*t.channel, got) : 1)) return false;
    } else {
        // The board library delivers an unsigned 32-bit number through a pointer, so it needs a
        // variable of that exact type before the conversion to int.
        uint32_t v = 0;
        if (!Check(info.boardCall, board(t.board, Instance(t), &v))) return false;
        got = static_cast<int>(v);
    }
    value = got;
    return true;
}

// The names only label failures; the functions actually called are chosen in ReadRecords, so a
// changed call has to be changed in both places. Both PPS rows name GetPpsSettings because that
// one channel method delivers either value.
constexpr ReadInfo kReads[] = {
    {ReadId::Grandmaster, "HORIX_PTR_getGrandmasterProperties", "GetGmProperties", true},
    {ReadId::Parent, "HORIX_PTR_getParentProperties", "GetParentProperties", true},
    {ReadId::Unit, "HORIX_PTR_getUnitSettings", "GetUnitSettings", true},
    {ReadId::ClockQuality, "HORIX_PTR_getClkQuality", "GetClkQuality", true},
    {ReadId::Ethernet, "HORIX_PTR_getEthernetItf", "GetEthernetItf", true},
    {ReadId::MacAddress, "HORIX_PTR_getMacAddr", "GetMacAddr", true},
    {ReadId::ModuleInfo, "HORIX_PTR_getModuleInfo", "GetVersion", true},
    {ReadId::ResetCause, "HORIX_PTR_getModuleStatus", "GetModuleStatus", true},
    {ReadId::UserDesc, "HORIX_PTR_getUserDesc", "GetUserDesc", true},
    {ReadId::ClockSettings, "HORIX_PTR_getClockSettings", "GetClockSettings", true},
    {ReadId::PortSettings, "HORIX_PTR_getPortSettings", "GetPortSettings", true},
    {ReadId::PpsRisingEdge, "HORIX_PTR_getPPSRisingEdge", "GetPpsSettings", true},
    {ReadId::PpsEnable, "HORIX_PTR_getPPSEnabled", "GetPpsSettings", true},
    {ReadId::Tod, "HORIX_PTR_getTODSettings", "GetTodSettings", true},
    {ReadId::TimeProperties, "HORIX_PTR_getTimeProperties", "GetTimeProperties", true},
    {ReadId::PortState, "HORIX_PTR_getPortState", "GetPortState", true},
    // The board library has no read of these values.
    {ReadId::ClockProperties, "clock properties (serial only)", "GetClockProperties", false},
};

// Compares the size first, then each position with its id. Swapping the rows of Parent and Unit
// would give row 1 the id 2 and the answer false, which stops the build.
constexpr bool ReadsFollowTheirEnum() {
    if (std::size(kReads) != kReadCount) return false;
    for (std::size_t i = 0; i < std::size(kReads); ++i)
        if (static_cast<std::size_t>(kReads[i].id) != i) return false;
    return true;
}
// ReadOf indexes the table by the enum value without searching, so this order is what makes its
// answer right.
static_assert(ReadsFollowTheirEnum(), "kReads must list every ReadId in enum order");

using C = CModuleChannel;

}  // namespace

const ReadInfo& ReadOf(ReadId id) { return kReads[static_cast<std::size_t>(id)]; }

// The switch ties a read to its member of `r` and its pair of transport functions. The template
// parameters reject a pair with a different record type, but a wrong function of the same type
// would still compile.
bool ReadRecords(const ModuleTarget& t, ReadId id, ModuleRecords& r) {
    const ReadInfo& info = ReadOf(id);
    switch (id) {
        case ReadId::Grandmaster:
            return Fetch(t, info, r.grandmaster, HORIX_PTR_getGrandmasterProperties, &C::GetGmProperties);
        case ReadId::Parent:
            return Fetch(t, info, r.parent, HORIX_PTR_getParentProperties, &C::GetParentProperties);
        case ReadId::Unit: {
            // The board needs two exchanges, so the result is gathered in `unit` and stored only
            // when both succeeded; a failed mode read also drops the settings already fetched.
            HORIX_PTR_UnitSettingsObj unit = r.unit;
            if (!Fetch(t, info, unit, HORIX_PTR_getUnitSettings, &C::GetUnitSettings)) return false;
            if (!t.serial) {
                // The board carries the mode in a read of its own.
                uint32_t mode = 0;
                if (!Check("HORIX_PTR_getMode", HORIX_PTR_getMode(t.board, Instance(t), &mode))) return false;
                // Any non-zero mode becomes 1, so a board answer of 2 is stored as 1.
                unit.mode = mode != 0 ? 1 : 0;
            }
            r.unit = unit;
            return true;
        }
        case ReadId::ClockQuality:
            return Fetch(t, info, r.clockQuality, HORIX_PTR_getClkQuality, &C::GetClkQuality);
        case ReadId::Ethernet:
            return Fetch(t, info, r.ethernet, HORIX_PTR_getEthernetItf, &C::GetEthernetItf);
        case ReadId::MacAddress:
            return Fetch(t, info, r.macAddress, HORIX_PTR_getMacAddr, &C::GetMacAddr);
        case ReadId::ModuleInfo:
            return Fetch(t, info, r.moduleInfo, HORIX_PTR_getModuleInfo, &C::GetVersion);
        case ReadId::ResetCause:
            return FetchValue(t, info, r.resetCause, HORIX_PTR_getModuleStatus,
                              [](C& c, int& v) { return c.GetModuleStatus(&v); });
        case ReadId::UserDesc:
            return Fetch(t, info, r.userDesc, HORIX_PTR_getUserDesc, &C::GetUserDesc);
        case ReadId::ClockSettings:
            return Fetch(t, info, r.clockSettings, HORIX_PTR_getClockSettings, &C::GetClockSettings);
        case ReadId::PortSettings:
            return Fetch(t, info, r.portSettings, HORIX_PTR_getPortSettings, &C::GetPortSettings);
        case ReadId::PpsRisingEdge:
            // GetPpsSettings has one output for each PPS value; the null pointer stands in the
            // place of the enable, which this read does not want.
            return FetchValue(t, info, r.ppsRisingEdge, HORIX_PTR_getPPSRisingEdge,
                              [](C& c, int& v) { return c.GetPpsSettings(nullptr, &v); });
        case ReadId::PpsEnable:
            return FetchValue(t, info, r.ppsEnable, HORIX_PTR_getPPSEnabled,
                              [](C& c, int& v) { return c.GetPpsSettings(&v, nullptr); });
        case ReadId::Tod:
            return Fetch(t, info, r.tod, HORIX_PTR_getTODSettings, &C::GetTodSettings);
        case ReadId::TimeProperties:
            return Fetch(t, info, r.timeProperties, HORIX_PTR_getTimeProperties, &C::GetTimeProperties);
        case ReadId::PortState:
            return Fetch(t, info, r.portState, HORIX_PTR_getPortState, &C::GetPortState);
        case ReadId::ClockProperties: {
            // No exchange is attempted here, so the failure is noted by hand with status 0 instead
            // of through Check, which would treat 0 as success. A serial target without a channel
            // ends here too.
            if (!t.serial || t.channel == nullptr) {
                lastFailure = {info.boardCall, 0};
                return false;
            }
            HORIX_PTR_ClockPropObj p = r.clockProperties;
            if (!Check(info.channelCall, t.channel->GetClockProperties(&p))) return false;
            r.clockProperties = p;
            return true;
        }
    }
    // Reached only when `id` holds a value outside the enumerators; LastFailure is not updated
    // then.
    return false;
}

bool WriteEthernet(const ModuleTarget& t, const HORIX_PTR_EthernetItfObj& settings) {
    HORIX_PTR_EthernetItfObj r = settings;
    std::fill(std::begin(r.currentIp), std::end(r.currentIp), 0);  // read-only on the module
    return Store(t, r, HORIX_PTR_setEthernetItf, "HORIX_PTR_setEthernetItf", &C::SetEthernetItf,
                 "SetEthernetItf");
}

bool WriteMacAddress(const ModuleTarget& t, const HORIX_PTR_MacAddrObj& mac) {
    HORIX_PTR_MacAddrObj r = mac;
    std::fill(std::begin(r.reserved), std::end(r.reserved), 0);
    // Forces an end on the text: a password that fills the whole array loses its last character, a
    // shorter one keeps its content.
    r.password[sizeof r.password - 1] = '\0';
    return Store(t, r, HORIX_PTR_setMacAddr, "HORIX_PTR_setMacAddr", &C::SetMacAddr, "SetMacAddr");
}

// In serial mode one call is the whole write. In board mode there are two, and a failure of the
// second returns false although the settings have already been taken; LastFailure then names
// HORIX_PTR_setMode.
bool WriteUnit(const ModuleTarget& t, const HORIX_PTR_UnitSettingsObj& unit, Clock& clock) {
    if (t.serial) return Check("SetUnitSettings", t.channel ? t.channel->SetUnitSettings(unit) : 1);
    if (!Check("HORIX_PTR_setUnitSettings", HORIX_PTR_setUnitSettings(t.board, Instance(t), &unit)))
        return false;
    clock.SleepFor(Clock::Ms(500));
    return Check("HORIX_PTR_setMode",
                 HORIX_PTR_setMode(t.board, Instance(t), static_cast<uint32_t>(unit.mode)));
}

bool WriteClockSettings(const ModuleTarget& t, const HORIX_PTR_ClockSettingsObj& settings) {
    return Store(t, settings, HORIX_PTR_setClockSettings, "HORIX_PTR_setClockSettings",
                 &C::SetClockSettings, "SetClockSettings");
}

bool WritePortSettings(const ModuleTarget& t, const HORIX_PTR_PortSettingsObj& settings) {
    return Store(t, settings, HORIX_PTR_setPortSettings, "HORIX_PTR_setPortSettings",
                 &C::SetPortSettings, "SetPortSettings");
}

// Only the rising edge is passed; the null pointer stands in the place of the enable, so one
// setting can be written without giving a value for the other.
bool WritePpsRisingEdge(const ModuleTarget& t, bool rising) {
    const int v = rising ? 1 : 0;
    if (t.serial) return Check("SetPpsSettings", t.channel ? t.channel->SetPpsSettings(nullptr, &v) : 1);
    return Check("HORIX_PTR_setPPSRisingEdge",
                 HORIX_PTR_setPPSRisingEdge(t.board, Instance(t), static_cast<uint32_t>(v)));
}

bool WritePpsEnable(const ModuleTarget& t, bool enable) {
    const int v = enable ? 1 : 0;
    if (t.serial) return Check("SetPpsSettings", t.channel ? t.channel->SetPpsSettings(&v, nullptr) : 1);
    return Check("HORIX_PTR_setPPSEnabled",
                 HORIX_PTR_setPPSEnabled(t.board, Instance(t), static_cast<uint32_t>(v)));
}

bool WriteTod(const ModuleTarget& t, const HORIX_PTR_TodSettingsObj& tod) {
    return Store(t, tod, HORIX_PTR_setTODSettings, "HORIX_PTR_setTODSettings", &C::SetTodSettings,
                 "SetTodSettings");
}

bool WritePortState(const ModuleTarget& t, const HORIX_PTR_PortStateObj& state) {
    const HORIX_PTR_PortStateObj r{.portNumber = state.portNumber, .enable = state.enable, .portState = 0, .link = 0};
    return Store(t, r, HORIX_PTR_setPortState, "HORIX_PTR_setPortState", &C::SetPortState,
                 "SetPortState");
}

bool WriteUserDesc(const ModuleTarget& t, const HORIX_PTR_UserDescObj& desc) {
    HORIX_PTR_UserDescObj r = desc;
    // Both texts get a closing zero in their last byte, which shortens a name or location that
    // fills its array by one character.
    r.name[sizeof r.name - 1] = '\0';
    r.location[sizeof r.location - 1] = '\0';
    return Store(t, r, HORIX_PTR_setUserDesc, "HORIX_PTR_setUserDesc", &C::SetUserDesc, "SetUserDesc");
}

// The PPS members are ints here and become bools, so a stored 2 goes out as 1. WriteId::None sends
// nothing and returns false without noting a failure, so LastFailure may still show an older one.
bool WriteRecords(const ModuleTarget& t, WriteId id, const ModuleRecords& r, Clock& clock) {
    switch (id) {
        case WriteId::None: return false;
        case WriteId::Ethernet: return WriteEthernet(t, r.ethernet);
        case WriteId::MacAddress: return WriteMacAddress(t, r.macAddress);
        case WriteId::Unit: return WriteUnit(t, r.unit, clock);
        case WriteId::ClockSettings: return WriteClockSettings(t, r.clockSettings);
        case WriteId::PortSettings: return WritePortSettings(t, r.portSettings);
        case WriteId::PpsRisingEdge: return WritePpsRisingEdge(t, r.ppsRisingEdge != 0);
        case WriteId::PpsEnable: return WritePpsEnable(t, r.ppsEnable != 0);
        case WriteId::Tod: return WriteTod(t, r.tod);
        case WriteId::PortState: return WritePortState(t, r.portState);
        case WriteId::UserDesc: return WriteUserDesc(t, r.userDesc);
    }
    return false;
}

bool SaveSettingsToRom(const ModuleTarget& t) {
    if (t.serial) return Check("SaveToRom", t.channel ? t.channel->SaveToRom() : 1);
    return Check("HORIX_PTR_saveSettingsToROM", HORIX_PTR_saveSettingsToROM(t.board, Instance(t)));
}

bool ReinitModule(const ModuleTarget& t) {
    if (t.serial) return Check("Reinit", t.channel ? t.channel->Reinit() : 1);
    return Check("HORIX_PTR_reinitModule", HORIX_PTR_reinitModule(t.board, Instance(t)));
}

bool ResetModule(const ModuleTarget& t, int kind) {
    if (t.serial) return Check("Reset", t.channel ? t.channel->Reset(kind) : 1);
    return Check("HORIX_PTR_resetModule",
                 HORIX_PTR_resetModule(t.board, Instance(t), static_cast<uint32_t>(kind)));
}

// Gives a copy, which a later failure on this thread does not change.
FacadeFailure LastFailure() { return lastFailure; }

}  // namespace lumetra
