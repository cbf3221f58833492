// The facade's reads and writes: one transport choice, record <-> text conversions.
#include "module_facade.h"

#include <cstring>

#include "module_channel.h"
#include "value_texts.h"

namespace lumetra {
namespace {

template <class Rec>
using BoardGet = int (*)(HORIX_BoardObj*, uint32_t, Rec*);
template <class Rec>
using BoardSet = int (*)(HORIX_BoardObj*, uint32_t, const Rec*);
template <class Rec>
using ChannelGet = int (CModuleChannel::*)(Rec*);
template <class Rec>
using ChannelSet = int (CModuleChannel::*)(const Rec&);

uint32_t Instance(const ModuleTarget& t) { return static_cast<uint32_t>(t.instance); }

thread_local FacadeFailure lastFailure;

// Notes a failed exchange for LastFailure(); gives back whether `status` was a success.
bool Check(const char* call, int status) {
    if (status != 0) lastFailure = {call, status};
    return status == 0;
}

// Fills `rec` through whichever transport the target names; a failed exchange is false.
template <class Rec>
bool FetchNamed(const ModuleTarget& t, Rec& rec, BoardGet<Rec> board, const char* boardName,
                ChannelGet<Rec> channel, const char* channelName) {
    if (t.serial) return Check(channelName, t.channel ? (t.channel->*channel)(&rec) : 1);
    return Check(boardName, board(t.board, Instance(t), &rec));
}

template <class Rec>
bool StoreNamed(const ModuleTarget& t, const Rec& rec, BoardSet<Rec> board, const char* boardName,
                ChannelSet<Rec> channel, const char* channelName) {
    if (t.serial) return Check(channelName, t.channel ? (t.channel->*channel)(rec) : 1);
    return Check(boardName, board(t.board, Instance(t), &rec));
}

// "&CModuleChannel::GetVersion" -> "GetVersion".
constexpr const char* MemberName(const char* spelled) {
    const char* name = spelled;
    for (const char* p = spelled; *p != '\0'; ++p)
        if (*p == ':') name = p + 1;
    return name;
}

// The transport calls by name, so that a failure can say which call failed.
#define Fetch(t, rec, board, channel) \
    FetchNamed(t, rec, board, #board, channel, MemberName(#channel))
#define Store(t, rec, board, channel) \
    StoreNamed(t, rec, board, #board, channel, MemberName(#channel))

// The board's single-value reads; in serial mode `serialRead` gives the value.
template <class SerialRead>
bool FetchValue(const ModuleTarget& t, int& value,
                int (*board)(HORIX_BoardObj*, uint32_t, uint32_t*), const char* boardName,
                const char* channelName, SerialRead serialRead) {
    if (t.serial) return Check(channelName, t.channel ? serialRead(*t.channel, value) : 1);
    uint32_t v = 0;
    if (!Check(boardName, board(t.board, Instance(t), &v))) return false;
    value = static_cast<int>(v);
    return true;
}

std::string Num(int v) { return IntText(v); }

}  // namespace

bool ReadGmTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_GmPropObj r{};
    if (!Fetch(t, r, HORIX_PTR_getGrandmasterProperties, &CModuleChannel::GetGmProperties))
        return false;
    out = {IdentityText(r.identity), Num(r.clockClass), CodeToText(kClockAccuracyGm, r.clockAccuracy),
           HexText(static_cast<unsigned>(r.offsetScaledLogVariance), 4, true), Num(r.priority1),
           Num(r.priority2)};
    return true;
}

bool ReadParentTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_ParentPropObj r{};
    if (!Fetch(t, r, HORIX_PTR_getParentProperties, &CModuleChannel::GetParentProperties))
        return false;
    out = {IdentityText(r.identity), Num(r.portNumber), FlagText(r.statsCalculated),
           HexText(static_cast<unsigned>(r.observedVariance), 4, true),
           HexText(static_cast<unsigned>(r.observedPhaseChangeRate), 8, true)};
    return true;
}

bool ReadUnitTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_UnitSettingsObj r{};
    if (!Fetch(t, r, HORIX_PTR_getUnitSettings, &CModuleChannel::GetUnitSettings)) return false;
    if (!t.serial) {
        uint32_t mode = 0;
        if (!Check("HORIX_PTR_getMode", HORIX_PTR_getMode(t.board, Instance(t), &mode))) return false;
        r.mode = mode != 0 ? 1 : 0;
    }
    out = {IdentityText(r.identity), FlagText(r.oneStepMode), r.mode == 0 ? "Yes" : "No",
           FlagText(r.unicast), Num(r.domainNumber), Num(r.priority1), Num(r.priority2)};
    return true;
}

bool ReadClockQualityTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_ClkQualityObj r{};
    if (!Fetch(t, r, HORIX_PTR_getClkQuality, &CModuleChannel::GetClkQuality)) return false;
    out = {Num(r.clockClass), CodeToText(kClockAccuracyQuality, r.clockAccuracy),
           HexText(static_cast<unsigned>(r.offsetScaledLogVariance), 4, true)};
    return true;
}

bool ReadEthernetTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_EthernetItfObj r{};
    if (!Fetch(t, r, HORIX_PTR_getEthernetItf, &CModuleChannel::GetEthernetItf)) return false;
    out = {FlagText(r.dhcpEnabled), AddressText(r.ipAddress), AddressText(r.netMask),
           AddressText(r.gateway),  AddressText(r.currentIp), "---.---.---.---",
           "---.---.---.---"};
    return true;
}

bool ReadMacAddrText(const ModuleTarget& t, std::string& out) {
    HORIX_PTR_MacAddrObj r{};
    if (!Fetch(t, r, HORIX_PTR_getMacAddr, &CModuleChannel::GetMacAddr)) return false;
    out = MacText(r.mac);
    return true;
}

bool ReadModuleInfoTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_ModuleInfoObj r{};
    if (!Fetch(t, r, HORIX_PTR_getModuleInfo, &CModuleChannel::GetVersion)) return false;
    out = {Num(r.ptpVersion), Num(r.softwareVersion), std::string(1, r.hardwareVersion),
           std::string(r.softwareDate, strnlen(r.softwareDate, sizeof r.softwareDate)),
           std::string(r.softwareTime, strnlen(r.softwareTime, sizeof r.softwareTime))};
    // "%c" of a NUL hardware version prints nothing.
    if (r.hardwareVersion == '\0') out[2].clear();
    return true;
}

bool ReadResetCauseText(const ModuleTarget& t, std::string& out) {
    int status = 0;
    if (!FetchValue(t, status, HORIX_PTR_getModuleStatus, "HORIX_PTR_getModuleStatus", "GetModuleStatus",
                    [](CModuleChannel& c, int& v) { return c.GetModuleStatus(&v); }))
        return false;
    out = CodeToText(kResetCauseSet, status);
    return true;
}

bool ReadUserDescTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_UserDescObj r{};
    if (!Fetch(t, r, HORIX_PTR_getUserDesc, &CModuleChannel::GetUserDesc)) return false;
    out = {std::string(r.name, strnlen(r.name, sizeof r.name)),
           std::string(r.location, strnlen(r.location, sizeof r.location))};
    return true;
}

bool ReadClockSettingsTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_ClockSettingsObj r{};
    if (!Fetch(t, r, HORIX_PTR_getClockSettings, &CModuleChannel::GetClockSettings)) return false;
    out = {FlagText(r.clockRunning), FlagText(r.externalClock)};
    return true;
}

bool ReadPortSettingsTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_PortSettingsObj r{};
    if (!Fetch(t, r, HORIX_PTR_getPortSettings, &CModuleChannel::GetPortSettings)) return false;
    out = {Num(r.portNumber),          Num(r.announceReceiptTimeout), Num(r.logAnnounceInterval),
           Num(r.logSyncInterval),     Num(r.logDelayReqInterval),    Num(r.logPdelayReqInterval),
           CodeToText(kDelayMechanismSet, r.delayMechanism)};
    return true;
}

bool ReadPpsEnableText(const ModuleTarget& t, std::string& out) {
    int enable = 0;
    if (!FetchValue(t, enable, HORIX_PTR_getPPSEnabled, "HORIX_PTR_getPPSEnabled", "GetPpsSettings",
                    [](CModuleChannel& c, int& v) { return c.GetPpsSettings(&v, nullptr); }))
        return false;
    out = FlagText(enable);
    return true;
}

bool ReadPpsRisingText(const ModuleTarget& t, std::string& out) {
    int rising = 0;
    if (!FetchValue(t, rising, HORIX_PTR_getPPSRisingEdge, "HORIX_PTR_getPPSRisingEdge", "GetPpsSettings",
                    [](CModuleChannel& c, int& v) { return c.GetPpsSettings(nullptr, &v); }))
        return false;
    out = FlagText(rising);
    return true;
}

bool ReadTodTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_TodSettingsObj r{};
    if (!Fetch(t, r, HORIX_PTR_getTODSettings, &CModuleChannel::GetTodSettings)) return false;
    out = {FlagText(r.enable), CodeToText(kTodTimescaleSet, r.timescale)};
    return true;
}

bool ReadTimePropTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_TimePropObj r{};
    if (!Fetch(t, r, HORIX_PTR_getTimeProperties, &CModuleChannel::GetTimeProperties))
        return false;
    out = {Num(r.currentUtcOffset),       FlagText(r.currentUtcOffsetValid),
           FlagText(r.forwardLeap),       FlagText(r.backwardLeap),
           FlagText(r.timeTraceable),     FlagText(r.frequencyTraceable),
           FlagText(r.ptpTimescale),      CodeToText(kTimeSourceSet, r.timeSource)};
    return true;
}

bool ReadPortStateTexts(const ModuleTarget& t, Texts& out) {
    HORIX_PTR_PortStateObj r{};
    if (!Fetch(t, r, HORIX_PTR_getPortState, &CModuleChannel::GetPortState)) return false;
    out = {Num(r.portNumber), FlagText(r.enable), CodeToText(kPortStateSet, r.portState),
           FlagText(r.link)};
    return true;
}

bool ReadClockPropertiesTexts(const ModuleTarget& t, Texts& out) {
    // The board library has no read of these values.
    if (!t.serial || t.channel == nullptr) {
        lastFailure = {"clock properties (serial only)", 0};
        return false;
    }
    HORIX_PTR_ClockPropObj r{};
    if (!Check("GetClockProperties", t.channel->GetClockProperties(&r))) return false;
    out = {IntText(r.stepsRemoved), IntText(r.offsetFromMaster), IntText(r.meanPathDelay)};
    return true;
}

bool WriteEthernetTexts(const ModuleTarget& t, std::string_view dhcp, std::string_view ip,
                        std::string_view netmask, std::string_view gateway) {
    HORIX_PTR_EthernetItfObj r{};
    r.dhcpEnabled = FlagFromText(dhcp) ? 1 : 0;
    if (!ParseAddress(ip, r.ipAddress) || !ParseAddress(netmask, r.netMask) ||
        !ParseAddress(gateway, r.gateway))
        return false;
    return Store(t, r, HORIX_PTR_setEthernetItf, &CModuleChannel::SetEthernetItf);
}

bool WriteMacAddrTexts(const ModuleTarget& t, std::string_view mac, std::string_view password) {
    HORIX_PTR_MacAddrObj r{};
    if (!ParseHexBytes(mac, ':', 6, r.mac)) return false;
    CopyTextCut(r.password, sizeof r.password, password, 11);
    return Store(t, r, HORIX_PTR_setMacAddr, &CModuleChannel::SetMacAddr);
}

bool WriteUnitTexts(const ModuleTarget& t, std::string_view identity, std::string_view oneStep,
                    std::string_view slaveOnly, std::string_view unicast, std::string_view domain,
                    std::string_view priority1, std::string_view priority2, Clock& clock) {
    HORIX_PTR_UnitSettingsObj r{};
    if (!ParseHexBytes(identity, ':', 8, r.identity)) return false;
    r.oneStepMode = FlagFromText(oneStep) ? 1 : 0;
    r.mode = slaveOnly == "No" ? 1 : 0;
    r.unicast = FlagFromText(unicast) ? 1 : 0;
    r.domainNumber = CutUnsigned8(LeadingDecimal(domain));
    r.priority1 = CutUnsigned8(LeadingDecimal(priority1));
    r.priority2 = CutUnsigned8(LeadingDecimal(priority2));
    if (t.serial) return Check("SetUnitSettings", t.channel ? t.channel->SetUnitSettings(r) : 1);
    if (!Check("HORIX_PTR_setUnitSettings", HORIX_PTR_setUnitSettings(t.board, Instance(t), &r)))
        return false;
    clock.SleepFor(Clock::Ms(500));
    return Check("HORIX_PTR_setMode",
                 HORIX_PTR_setMode(t.board, Instance(t), static_cast<uint32_t>(r.mode)));
}

bool WriteClockSettingsTexts(const ModuleTarget& t, std::string_view running,
                             std::string_view external) {
    HORIX_PTR_ClockSettingsObj r{};
    r.clockRunning = FlagFromText(running) ? 1 : 0;
    r.externalClock = FlagFromText(external) ? 1 : 0;
    return Store(t, r, HORIX_PTR_setClockSettings, &CModuleChannel::SetClockSettings);
}

bool WritePortSettingsTexts(const ModuleTarget& t, std::string_view portNumber,
                            std::string_view announceTimeout, std::string_view logAnnounce,
                            std::string_view logSync, std::string_view logDelayReq,
                            std::string_view logPdelayReq, std::string_view delayMechanism) {
    HORIX_PTR_PortSettingsObj r{};
    if (!ParseDelayMechanism(delayMechanism, r.delayMechanism)) return false;
    r.portNumber = CutUnsigned8(LeadingDecimal(portNumber));
    r.announceReceiptTimeout = CutUnsigned8(LeadingDecimal(announceTimeout));
    r.logAnnounceInterval = CutSigned8(LeadingDecimal(logAnnounce));
    r.logSyncInterval = CutSigned8(LeadingDecimal(logSync));
    r.logDelayReqInterval = CutSigned8(LeadingDecimal(logDelayReq));
    r.logPdelayReqInterval = CutSigned8(LeadingDecimal(logPdelayReq));
    return Store(t, r, HORIX_PTR_setPortSettings, &CModuleChannel::SetPortSettings);
}

bool WritePpsRisingText(const ModuleTarget& t, std::string_view rising) {
    int v = FlagFromText(rising) ? 1 : 0;
    if (t.serial) return Check("SetPpsSettings", t.channel ? t.channel->SetPpsSettings(nullptr, &v) : 1);
    return Check("HORIX_PTR_setPPSRisingEdge",
                 HORIX_PTR_setPPSRisingEdge(t.board, Instance(t), static_cast<uint32_t>(v)));
}

bool WritePpsEnableText(const ModuleTarget& t, std::string_view enable) {
    int v = FlagFromText(enable) ? 1 : 0;
    if (t.serial) return Check("SetPpsSettings", t.channel ? t.channel->SetPpsSettings(&v, nullptr) : 1);
    return Check("HORIX_PTR_setPPSEnabled",
                 HORIX_PTR_setPPSEnabled(t.board, Instance(t), static_cast<uint32_t>(v)));
}

bool WriteTodTexts(const ModuleTarget& t, std::string_view enable, std::string_view timescale) {
    HORIX_PTR_TodSettingsObj r{};
    r.enable = FlagFromText(enable) ? 1 : 0;
    r.timescale = TodTimescaleFromText(timescale);
    return Store(t, r, HORIX_PTR_setTODSettings, &CModuleChannel::SetTodSettings);
}

bool WritePortStateTexts(const ModuleTarget& t, std::string_view portNumber,
                         std::string_view enable) {
    HORIX_PTR_PortStateObj r{};
    r.portNumber = CutUnsigned8(LeadingDecimal(portNumber));
    r.enable = FlagFromText(enable) ? 1 : 0;
    return Store(t, r, HORIX_PTR_setPortState, &CModuleChannel::SetPortState);
}

bool WriteUserDescTexts(const ModuleTarget& t, std::string_view name, std::string_view location) {
    HORIX_PTR_UserDescObj r{};
    CopyTextCut(r.name, sizeof r.name, name, 15);
    CopyTextCut(r.location, sizeof r.location, location, 15);
    return Store(t, r, HORIX_PTR_setUserDesc, &CModuleChannel::SetUserDesc);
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

FacadeFailure LastFailure() { return lastFailure; }

}  // namespace lumetra
