// SPDX-License-Identifier: MIT
// The PTP family (category 59): each module's records, read and written per instance.
#include <cstring>

#include "board_call.h"

namespace horixsim {

namespace {

// Reads and changes the state of the emulated PTP modules. Each row of kRows leads to a handler,
// nearly always through OnModule, which finds the module first and skips the handler if there is
// none. In set requests the first word is the instance, so values start at offset 4, while replies
// start at 0. Setters that can refuse a value check before they write, so a refused request leaves
// the settings as they were.
constexpr uint8_t kCat = 59;
constexpr uint8_t kGet = 0, kSet = 1;

// Reads the word as signed, so 0xFFFFFFFF counts as -1 and passes for -128 to 127.
bool InRange(uint32_t v, int64_t lo, int64_t hi) {
    int64_t s = static_cast<int32_t>(v);
    return s >= lo && s <= hi;
}

// A handler of one instance's module: it runs only when the request names an instance that
// exists (else the call has already failed with an error reply).
template <void (*Handler)(Call&, ModuleState&)>
void OnModule(Call& c) {
    // The handler is a template argument, so each use yields a plain function that takes only the
    // Call, the same form as GetNumInst, and both fit the table.
    if (ModuleState* m = c.Module()) Handler(c, *m);
}

void GetModuleInfo(Call& c, ModuleState& m) {
    c.OutRecord(m.info);
}

void GetEthernet(Call& c, ModuleState& m) {
    // Works on a copy, so that the address worked out below goes into the reply and not into the
    // module's settings.
    HORIX_PTR_EthernetItfObj e = m.settings.eth;
    // With DHCP the address in use is the one a server handed out, not the configured one.
    std::memcpy(e.currentIp, e.ipAddress, 4);
    if (e.dhcpEnabled) e.currentIp[3] = static_cast<unsigned char>(100 + c.In32(0));
    c.OutRecord(e);
}

void SetEthernet(Call& c, ModuleState& m) {
    // A reference, unlike the copy in GetEthernet, since the writes must reach the module's
    // settings.
    HORIX_PTR_EthernetItfObj& e = m.settings.eth;
    e.dhcpEnabled = c.In32(4) ? 1 : 0;
    std::memcpy(e.ipAddress, c.InBytes(8, 4), 4);
    std::memcpy(e.netMask, c.InBytes(12, 4), 4);
    std::memcpy(e.gateway, c.InBytes(16, 4), 4);
}

void GetClockSettings(Call& c, ModuleState& m) {
    c.OutRecord(m.settings.clock);
}

void SetClockSettings(Call& c, ModuleState& m) {
    m.settings.clock.clockRunning = c.In32(4) ? 1 : 0;
    m.settings.clock.externalClock = c.In32(8) ? 1 : 0;
}

void GetUnitSettings(Call& c, ModuleState& m) {
    const HORIX_PTR_UnitSettingsObj& u = m.settings.unit;
    // The message carries everything but the mode, which has an action of its own.
    c.OutBytes(0, u.identity, 8);
    c.Out32(8, static_cast<uint32_t>(u.oneStepMode));
    c.Out32(12, static_cast<uint32_t>(u.unicast));
    c.Out32(16, static_cast<uint32_t>(u.domainNumber));
    c.Out32(20, static_cast<uint32_t>(u.priority1));
    c.Out32(24, static_cast<uint32_t>(u.priority2));
}

void SetUnitSettings(Call& c, ModuleState& m) {
    uint32_t domain = c.In32(20), p1 = c.In32(24), p2 = c.In32(28);
    // All three are checked before the first write; checking one by one between writes could leave
    // a refused request half applied.
    if (domain > 255 || p1 > 255 || p2 > 255) return c.Fail(kErrRefused, kCodeBadValue);
    HORIX_PTR_UnitSettingsObj& u = m.settings.unit;
    std::memcpy(u.identity, c.InBytes(4, 8), 8);
    u.oneStepMode = c.In32(12) ? 1 : 0;
    u.unicast = c.In32(16) ? 1 : 0;
    u.domainNumber = static_cast<int>(domain);
    u.priority1 = static_cast<int>(p1);
    u.priority2 = static_cast<int>(p2);
}

void GetPortState(Call& c, ModuleState& m) {
    c.OutRecord(m.PortStateRecord(c.nowMs));
}

void SetPortState(Call& c, ModuleState& m) {
    uint32_t port = c.In32(4);
    // Compared with the stored number, which SetPortSettings can change; after such a change only
    // the new number is accepted here.
    if (port != static_cast<uint32_t>(m.settings.port.portNumber)) return c.Fail(kErrRange, port);
    m.SetPortEnable(c.In32(8) ? 1 : 0, c.nowMs);
}

void GetPortSettings(Call& c, ModuleState& m) {
    c.OutRecord(m.settings.port);
}

void SetPortSettings(Call& c, ModuleState& m) {
    uint32_t v[7];
    // The seven words lie at offsets 4 to 28, in the order in which they are stored below.
    for (int i = 0; i < 7; ++i) v[i] = c.In32(4 + 4 * i);
    // The four intervals are signed base-2 logarithms of seconds, as usual in PTP: 0xFFFFFFFD is
    // -3, which means 0.125 s. They must therefore go through InRange, since a plain unsigned
    // comparison would refuse every negative one.
    bool ok = v[0] >= 1 && v[0] <= 255 && v[1] <= 255 && InRange(v[2], -128, 127) && InRange(v[3], -128, 127) &&
              InRange(v[4], -128, 127) && InRange(v[5], -128, 127) &&
              (v[6] == HORIX_DELAY_E2E || v[6] == HORIX_DELAY_P2P || v[6] == HORIX_DELAY_DISABLED);
    if (!ok) return c.Fail(kErrRefused, kCodeBadValue);
    HORIX_PTR_PortSettingsObj& p = m.settings.port;
    p.portNumber = static_cast<int>(v[0]);
    p.announceReceiptTimeout = static_cast<int>(v[1]);
    p.logAnnounceInterval = static_cast<int32_t>(v[2]);
    p.logSyncInterval = static_cast<int32_t>(v[3]);
    p.logDelayReqInterval = static_cast<int32_t>(v[4]);
    p.logPdelayReqInterval = static_cast<int32_t>(v[5]);
    p.delayMechanism = static_cast<int>(v[6]);
}

void GetClockQuality(Call& c, ModuleState& m) {
    c.OutRecord(m.quality);
}

void GetTimeProps(Call& c, ModuleState& m) {
    c.OutRecord(m.timeProps);
}

void GetParent(Call& c, ModuleState& m) {
    c.OutRecord(m.Parent(c.nowMs));
}

void GetGm(Call& c, ModuleState& m) {
    c.OutRecord(m.gm);
}

void GetTod(Call& c, ModuleState& m) {
    c.OutRecord(m.settings.tod);
}

void SetTod(Call& c, ModuleState& m) {
    uint32_t scale = c.In32(8);
    // The scale is checked before the enable word is stored, so a refused request does not switch
    // the output on or off.
    if (scale > HORIX_TOD_TIMESCALE_LOCAL) return c.Fail(kErrRefused, kCodeBadValue);
    m.settings.tod.enable = c.In32(4) ? 1 : 0;
    m.settings.tod.timescale = static_cast<int>(scale);
}

void GetPps(Call& c, ModuleState& m) {
    c.Out32(0, static_cast<uint32_t>(m.settings.ppsEnabled));
}
void SetPps(Call& c, ModuleState& m) {
    m.settings.ppsEnabled = c.In32(4) ? 1 : 0;
}
void GetRising(Call& c, ModuleState& m) {
    c.Out32(0, static_cast<uint32_t>(m.settings.ppsRisingEdge));
}
void SetRising(Call& c, ModuleState& m) {
    m.settings.ppsRisingEdge = c.In32(4) ? 1 : 0;
}

// The Call is not used, but the parameter has to stay, because OnModule accepts only handlers of
// this form.
void SaveToRom(Call&, ModuleState& m) {
    m.SaveToRom();
}

void ResetModule(Call& c, ModuleState& m) {
    uint32_t kind = c.In32(4);
    // Checked before the cast, so that Reset receives only the kinds 0, 1 and 2.
    if (kind > 2) return c.Fail(kErrRefused, kCodeBadValue);
    m.Reset(static_cast<ResetKind>(kind), c.nowMs);
}

// Stands in the table without OnModule, as it names no instance; with no modules it answers 0
// instead of failing.
void GetNumInst(Call& c) { c.Out32(0, static_cast<uint32_t>(c.board.modules.size())); }

void Reinit(Call& c, ModuleState& m) {
    m.Restart(c.nowMs);
}

void GetValidity(Call& c, ModuleState& m) {
    c.Out32(0, m.validity[0]);
    c.Out32(4, m.validity[1]);
}

void GetMode(Call& c, ModuleState& m) {
    c.Out32(0, static_cast<uint32_t>(m.settings.unit.mode));
}

void SetMode(Call& c, ModuleState& m) {
    uint32_t mode = c.In32(4);
    // The word is unsigned, so a negative mode such as -1 arrives as 0xFFFFFFFF and is refused
    // too.
    if (mode > 2u) return c.Fail(kErrRefused, kCodeBadValue);
    m.settings.unit.mode = static_cast<int>(mode);
}

void GetMac(Call& c, ModuleState& m) {
    c.OutBytes(0, m.settings.mac, 8);
}

// The request holds the instance, 8 address bytes at offset 4 and 16 password bytes at offset 12.
// The password need not end in a zero byte, so its size is passed along. The module itself
// decides; when it returns false, the call is refused with kCodeBadPassword.
void SetMac(Call& c, ModuleState& m) {
    char password[16];
    std::memcpy(password, c.InBytes(12, 16), 16);
    if (!m.SetMac(c.InBytes(4, 8), password, sizeof password)) c.Fail(kErrRefused, kCodeBadPassword);
}

void GetMasterActive(Call& c, ModuleState& m) {
    c.Out32(0, m.masterActive);
}

void GetModuleStatus(Call& c, ModuleState& m) {
    c.Out32(0, static_cast<uint32_t>(m.moduleStatus));
}

void GetUserDesc(Call& c, ModuleState& m) {
    c.OutRecord(m.settings.user);
}

void SetUserDesc(Call& c, ModuleState& m) {
    HORIX_PTR_UserDescObj& u = m.settings.user;
    // Texts arrive as 16 raw bytes; the module keeps at most 15 characters and a terminator.
    std::memcpy(u.name, c.InBytes(4, 16), 16);
    std::memcpy(u.location, c.InBytes(20, 16), 16);
    // Must come after the copies, which fill all 16 bytes; a text of 16 characters loses its last
    // one.
    u.name[15] = '\0';
    u.location[15] = '\0';
}

const HandlerRow kRows[] = {
    {kCat, 1, kGet, OnModule<GetModuleInfo>},
    {kCat, 2, kGet, OnModule<GetEthernet>}, {kCat, 2, kSet, OnModule<SetEthernet>},
    {kCat, 3, kGet, OnModule<GetClockSettings>}, {kCat, 3, kSet, OnModule<SetClockSettings>},
    {kCat, 4, kGet, OnModule<GetUnitSettings>}, {kCat, 4, kSet, OnModule<SetUnitSettings>},
    {kCat, 5, kGet, OnModule<GetPortState>}, {kCat, 5, kSet, OnModule<SetPortState>},
    {kCat, 6, kGet, OnModule<GetPortSettings>}, {kCat, 6, kSet, OnModule<SetPortSettings>},
    {kCat, 7, kGet, OnModule<GetClockQuality>},
    {kCat, 8, kGet, OnModule<GetTimeProps>},
    {kCat, 9, kGet, OnModule<GetParent>},
    {kCat, 10, kGet, OnModule<GetGm>},
    {kCat, 11, kGet, OnModule<GetTod>}, {kCat, 11, kSet, OnModule<SetTod>},
    {kCat, 12, kGet, OnModule<GetPps>}, {kCat, 12, kSet, OnModule<SetPps>},
    {kCat, 13, kGet, OnModule<GetRising>}, {kCat, 13, kSet, OnModule<SetRising>},
    {kCat, 14, kSet, OnModule<SaveToRom>},
    {kCat, 15, kSet, OnModule<ResetModule>},
    {kCat, 16, kGet, GetNumInst},
    {kCat, 17, kSet, OnModule<Reinit>},
    {kCat, 18, kGet, OnModule<GetValidity>},
    {kCat, 19, kGet, OnModule<GetMode>}, {kCat, 19, kSet, OnModule<SetMode>},
    {kCat, 20, kGet, OnModule<GetMac>}, {kCat, 20, kSet, OnModule<SetMac>},
    {kCat, 21, kGet, OnModule<GetMasterActive>},
    {kCat, 22, kGet, OnModule<GetModuleStatus>},
    {kCat, 23, kGet, OnModule<GetUserDesc>}, {kCat, 23, kSet, OnModule<SetUserDesc>},
};

}  // namespace

// The span refers to a table that lives as long as the program, so callers may keep it.
std::span<const HandlerRow> PtpHandlers() { return kRows; }

}  // namespace horixsim
