// SPDX-License-Identifier: MIT
// Command words of the PTP module's serial protocol and the reply lines it answers with.
#include "serial_commands.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>

namespace horixsim {

namespace {

using Fields = std::vector<std::string>;

// Cuts a line at its commas and keeps empty fields, so N commas give N+1 fields and even an empty
// line gives one. "pps_settings,SET,,N" becomes four fields with an empty third, which SetPps
// relies on. The handlers count fields with the word and the verb included, so their first value
// is f[2].
Fields Split(std::string_view line) {
    Fields out;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        out.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

const char* Flag(int v) { return v ? "Y" : "N"; }

// Accepts just the single letters Y and N. The comma operator stores the value and then returns
// true; on any other text *out keeps what it held.
bool ParseFlag(const std::string& s, int* out) {
    if (s == "Y") return *out = 1, true;
    if (s == "N") return *out = 0, true;
    return false;
}

// A decimal number; the host writes signed values as unsigned 32-bit numbers (-3 as 4294967293).
bool ParseInt32(const std::string& s, int32_t* out) {
    // strtoll would turn an empty string into 0 with *end at the terminator, so an empty field has
    // to be refused before the call.
    if (s.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // Text after the digits leaves *end non-zero. The range spans both ways of writing a negative
    // number: 4294967293 passes, and the casts below wrap it to -3, as they do a plain -3. A
    // number too long for long long is clamped by strtoll and so still falls outside the range.
    if (*end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
    *out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

bool ParseIpv4(const std::string& s, unsigned char out[4]) {
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(s.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail) != 4) return false;
    if (a > 255 || b > 255 || c > 255 || d > 255) return false;
    // The output is written only once all four parts have passed, so a refused address leaves out
    // as it was.
    out[0] = static_cast<unsigned char>(a);
    out[1] = static_cast<unsigned char>(b);
    out[2] = static_cast<unsigned char>(c);
    out[3] = static_cast<unsigned char>(d);
    return true;
}

// Reads exactly count two-digit hex bytes with sep between them: six with ':' take 17 characters,
// eight with '.' take 23. Bytes are stored as they are read, so a failure part way leaves out
// partly overwritten; callers pass a local copy.
bool ParseBytes(const std::string& s, char sep, int count, unsigned char* out) {
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (pos + 2 > s.size()) return false;
        char hex[3] = {s[pos], s[pos + 1], 0};
        char* end = nullptr;
        unsigned long v = std::strtoul(hex, &end, 16);
        // strtoul skips leading blanks and accepts a sign, so " 5" or "+5" would pass by the end
        // pointer alone. The check on the first character refuses them.
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(hex[0]))) return false;
        out[i] = static_cast<unsigned char>(v);
        pos += 2;
        if (i + 1 < count) {
            if (pos >= s.size() || s[pos] != sep) return false;
            ++pos;
        }
    }
    // Anything left after the last byte, a trailing separator included, makes the field invalid.
    return pos == s.size();
}

// A text as it goes on the line: at most cap characters, without the separators of the line.
std::string LineText(const char* field, size_t cap) {
    // strnlen stops at cap, so a field that fills its array without a terminator is not read past
    // its end.
    std::string t(field, strnlen(field, cap));
    for (char& ch : t)
        if (ch == ',' || ch == ';' || static_cast<unsigned char>(ch) < 0x20) ch = '_';
    return t;
}

// Eight bytes as dotted lower-case hex, the same form that SetUnit reads back through ParseBytes
// with '.'.
std::string Identity(const unsigned char* id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x", id[0], id[1], id[2], id[3], id[4],
                  id[5], id[6], id[7]);
    return buf;
}

std::string Ip(const unsigned char* a) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%03u.%03u.%03u.%03u", a[0], a[1], a[2], a[3]);
    return buf;
}

// Indexed by the port state number, 0 to 8. The order must follow those numbers, and RepPortState
// checks the range before it indexes.
const char* kPortStateWords[] = {"INITIALIZING", "FAULTY",  "DISABLED",     "LISTENING", "PRE_MASTER",
                                 "MASTER",       "PASSIVE", "UNCALIBRATED", "SLAVE"};

// The index is the timescale number. A number outside 0 to 3 is reported as UTC instead of reading
// past the table.
const char* TimescaleWord(int ts) {
    static const char* kWords[] = {"UTC", "TAI", "GPS", "LOCAL"};
    return ts >= 0 && ts < 4 ? kWords[ts] : "UTC";
}

const char* DelayWord(int d) { return d == HORIX_DELAY_E2E ? "E2E" : d == HORIX_DELAY_P2P ? "P2P" : "Disabled"; }

// What a handler needs for one command. It holds references, so a change made through it lands
// directly in the caller's module, and now is the time given to HandleCommand, the same for the
// whole command.
struct Ctx {
    ModuleState& m;
    Board& b;
    int64_t now;
};

// ---- reply values, one function per reply word ------------------------------------------

std::string RepVersion(Ctx& c) {
    char buf[96];
    const HORIX_PTR_ModuleInfoObj& i = c.m.info;
    // A hardware version of 0 is replaced by the character '0': printed with %c it would put a
    // terminator in the buffer and cut the reply off there.
    std::snprintf(buf, sizeof buf, "%d,%c,0,%d,%s,%s", i.ptpVersion, i.hardwareVersion ? i.hardwareVersion : '0',
                  i.softwareVersion, LineText(i.softwareDate, 12).c_str(), LineText(i.softwareTime, 9).c_str());
    return buf;
}
std::string RepMac(Ctx& c) {
    const unsigned char* m = c.m.settings.mac;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return buf;
}
std::string RepEthernet(Ctx& c) {
    const HORIX_PTR_EthernetItfObj& e = c.m.settings.eth;
    unsigned char current[4];
    std::memcpy(current, e.ipAddress, 4);
    if (e.dhcpEnabled) current[3] = static_cast<unsigned char>(100);
    return std::string(Flag(e.dhcpEnabled)) + "," + Ip(e.ipAddress) + "," + Ip(e.netMask) + "," + Ip(e.gateway) +
           "," + Ip(current);
}
std::string RepClockSettings(Ctx& c) {
    return std::string(Flag(c.m.settings.clock.clockRunning)) + "," + Flag(c.m.settings.clock.externalClock);
}
std::string RepPps(Ctx& c) {
    return std::string(Flag(c.m.settings.ppsEnabled)) + "," + Flag(c.m.settings.ppsRisingEdge);
}
std::string RepUnit(Ctx& c) {
    const HORIX_PTR_UnitSettingsObj& u = c.m.settings.unit;
    char buf[96];
    // The seven values stand in the order in which SetUnit takes them. The sixth is the slave-only
    // flag, derived from mode 0; the other modes all read as N.
    std::snprintf(buf, sizeof buf, "%s,%d,%d,%d,%s,%s,%s", Identity(u.identity).c_str(), u.domainNumber,
                  u.priority1, u.priority2, Flag(u.oneStepMode), Flag(u.mode == 0), Flag(u.unicast));
    return buf;
}
std::string RepPortState(Ctx& c) {
    // The state is asked for at the command's time, not read from a stored field.
    HORIX_PTR_PortStateObj p = c.m.PortStateRecord(c.now);
    const char* word = p.portState >= 0 && p.portState <= 8 ? kPortStateWords[p.portState] : "SLAVE";
    return std::to_string(p.portNumber) + "," + Flag(p.enable) + "," + word + "," + Flag(p.link);
}
std::string RepPortSettings(Ctx& c) {
    const HORIX_PTR_PortSettingsObj& p = c.m.settings.port;
    char buf[96];
    // Same value order as SetPortSettings expects, with the delay mechanism's word between the
    // last two intervals.
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%s,%d", p.portNumber, p.announceReceiptTimeout,
                  p.logAnnounceInterval, p.logSyncInterval, p.logDelayReqInterval, DelayWord(p.delayMechanism),
                  p.logPdelayReqInterval);
    return buf;
}
std::string RepQuality(Ctx& c) {
    char buf[48];
    const HORIX_PTR_ClkQualityObj& q = c.m.quality;
    // The masks keep the hex fields at two and four digits. Without them a negative int would
    // print as eight: -1 gives FF here, not FFFFFFFF.
    std::snprintf(buf, sizeof buf, "%d,%02X,%04X", q.clockClass, q.clockAccuracy & 0xFF,
                  q.offsetScaledLogVariance & 0xFFFF);
    return buf;
}
std::string RepTimeProps(Ctx& c) {
    const HORIX_PTR_TimePropObj& t = c.m.timeProps;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%s,%s,%s,%s,%s,%s,%02X", t.currentUtcOffset, Flag(t.currentUtcOffsetValid),
                  Flag(t.forwardLeap), Flag(t.backwardLeap), Flag(t.timeTraceable), Flag(t.frequencyTraceable),
                  Flag(t.ptpTimescale), t.timeSource & 0xFF);
    return buf;
}
std::string RepParent(Ctx& c) {
    HORIX_PTR_ParentPropObj p = c.m.Parent(c.now);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s,%d,%s,%d,%d", Identity(p.identity).c_str(), p.portNumber,
                  Flag(p.statsCalculated), p.observedVariance, p.observedPhaseChangeRate);
    return buf;
}
std::string RepGm(Ctx& c) {
    const HORIX_PTR_GmPropObj& g = c.m.gm;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s,%d,%02X,%04X,%d,%d", Identity(g.identity).c_str(), g.clockClass,
                  g.clockAccuracy & 0xFF, g.offsetScaledLogVariance & 0xFFFF, g.priority1, g.priority2);
    return buf;
}
std::string RepTodSettings(Ctx& c) {
    return std::string(Flag(c.m.settings.tod.enable)) + "," + TimescaleWord(c.m.settings.tod.timescale);
}
std::string RepModuleStatus(Ctx& c) { return std::to_string(c.m.moduleStatus); }
std::string RepUserDesc(Ctx& c) {
    return LineText(c.m.settings.user.name, 16) + "," + LineText(c.m.settings.user.location, 16);
}
std::string RepClockProps(Ctx& c) {
    HORIX_PTR_ClockPropObj p = c.m.ClockProps(c.now);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%u,%" PRId64 ",%" PRId64, p.stepsRemoved, p.offsetFromMaster, p.meanPathDelay);
    return buf;
}

// ---- SETs and commands: true when carried out ---------------------------------------------

bool SetEthernet(Ctx& c, const Fields& f) {
    // Parsing goes into a copy, because the fields are filled one by one. If the gateway is bad,
    // the DHCP flag and address already parsed are dropped with the copy and the settings stay
    // whole.
    HORIX_PTR_EthernetItfObj e = c.m.settings.eth;
    if (f.size() != 6 || !ParseFlag(f[2], &e.dhcpEnabled) || !ParseIpv4(f[3], e.ipAddress) ||
        !ParseIpv4(f[4], e.netMask) || !ParseIpv4(f[5], e.gateway))
        return false;
    c.m.settings.eth = e;
    return true;
}
bool SetMac(Ctx& c, const Fields& f) {
    unsigned char mac[8] = {};
    if (f.size() != 4 || !ParseBytes(f[2], ':', 6, mac)) return false;
    // The line carries six bytes but the stored array has eight; the last two are taken over from
    // the current settings.
    std::memcpy(mac + 6, c.m.settings.mac + 6, 2);
    // The length passed with the password counts its terminator. Whether the command succeeds is
    // decided by the module's SetMac, and a false from it becomes a NAK.
    return c.m.SetMac(mac, f[3].c_str(), f[3].size() + 1);
}
bool SetClockSettings(Ctx& c, const Fields& f) {
    HORIX_PTR_ClockSettingsObj s{};
    if (f.size() != 4 || !ParseFlag(f[2], &s.clockRunning) || !ParseFlag(f[3], &s.externalClock)) return false;
    c.m.settings.clock = s;
    return true;
}
bool SetTod(Ctx& c, const Fields& f) {
    int enable = 0;
    if (f.size() != 4 || !ParseFlag(f[2], &enable)) return false;
    static const char* kWords[] = {"UTC", "TAI", "GPS"};
    // The position in the table is the timescale number that is stored. LOCAL, which TimescaleWord
    // can print, is not among the words accepted here, so it is refused.
    for (int ts = 0; ts < 3; ++ts) {
        if (f[3] == kWords[ts]) {
            c.m.settings.tod = {enable, ts};
            return true;
        }
    }
    return false;
}
bool SetPps(Ctx& c, const Fields& f) {
    // Either value may be empty: that one stays as it is.
    if (f.size() != 4) return false;
    // Starting from the current values is what lets an empty field mean no change:
    // "pps_settings,SET,,N" alters just the edge. Both are stored only after both have parsed, so
    // a bad second value does not leave the first applied.
    int enable = c.m.settings.ppsEnabled, rising = c.m.settings.ppsRisingEdge;
    if (!f[2].empty() && !ParseFlag(f[2], &enable)) return false;
    if (!f[3].empty() && !ParseFlag(f[3], &rising)) return false;
    c.m.settings.ppsEnabled = enable;
    c.m.settings.ppsRisingEdge = rising;
    return true;
}
bool SetUnit(Ctx& c, const Fields& f) {
    // A copy, since ParseBytes may have written part of the identity before a later field fails.
    // It also carries the current mode along, which the slave-only rule below needs.
    HORIX_PTR_UnitSettingsObj u = c.m.settings.unit;
    int32_t dom, p1, p2;
    int slaveOnly = 0;
    if (f.size() != 9 || !ParseBytes(f[2], '.', 8, u.identity) || !ParseInt32(f[3], &dom) ||
        !ParseInt32(f[4], &p1) || !ParseInt32(f[5], &p2) || !ParseFlag(f[6], &u.oneStepMode) ||
        !ParseFlag(f[7], &slaveOnly) || !ParseFlag(f[8], &u.unicast))
        return false;
    // ParseInt32 accepts the full 32-bit range, so the limit of one byte has to be checked here.
    if (dom < 0 || dom > 255 || p1 < 0 || p1 > 255 || p2 < 0 || p2 > 255) return false;
    u.domainNumber = dom;
    u.priority1 = p1;
    u.priority2 = p2;
    // Not slave only keeps a master-only or ordinary mode, and makes a slave an ordinary clock.
    if (slaveOnly) u.mode = 0;
    else if (u.mode == 0) u.mode = 2;
    c.m.settings.unit = u;
    return true;
}
bool SetPortSettings(Ctx& c, const Fields& f) {
    if (f.size() != 9) return false;
    int32_t v[6];
    // Positions of the numeric fields. Field 7 is skipped because it holds the delay mechanism's
    // word, so v[5] comes from field 8.
    const int at[6] = {2, 3, 4, 5, 6, 8};
    for (int i = 0; i < 6; ++i)
        if (!ParseInt32(f[at[i]], &v[i])) return false;
    // Words other than E2E and P2P select the disabled mechanism.
    int delay = f[7] == "E2E" ? HORIX_DELAY_E2E : f[7] == "P2P" ? HORIX_DELAY_P2P : HORIX_DELAY_DISABLED;
    // v[2] to v[5] are the logarithmic intervals, which must fit a signed byte. They may be
    // negative: 4294967293 on the line has already become -3, and as a power of two that is eight
    // messages per second.
    for (int i = 2; i < 6; ++i)
        if (v[i] < -128 || v[i] > 127) return false;
    if (v[0] < 1 || v[0] > 255 || v[1] < 0 || v[1] > 255) return false;
    c.m.settings.port = {v[0], v[1], v[2], v[3], v[4], v[5], delay};
    return true;
}
bool SetPortState(Ctx& c, const Fields& f) {
    int32_t port;
    int enable;
    if (f.size() != 4 || !ParseInt32(f[2], &port) || !ParseFlag(f[3], &enable)) return false;
    // The number must match the one in the port settings, which SetPortSettings can change. A GET
    // is checked against 1 instead.
    if (port != c.m.settings.port.portNumber) return false;
    c.m.SetPortEnable(enable, c.now);
    return true;
}
bool SetUserDesc(Ctx& c, const Fields& f) {
    if (f.size() != 4) return false;
    HORIX_PTR_UserDescObj u{};
    // The structure starts zeroed and at most size minus one bytes are copied, so longer texts are
    // cut and a terminator remains. A text cannot contain a comma: it would raise the field count
    // and be refused above.
    std::memcpy(u.name, f[2].data(), std::min(f[2].size(), sizeof u.name - 1));
    std::memcpy(u.location, f[3].data(), std::min(f[3].size(), sizeof u.location - 1));
    c.m.settings.user = u;
    return true;
}
bool ComReset(Ctx& c, const Fields& f) {
    if (f.size() != 3) return false;
    // Stays unset until one of the three words matches; an unknown word returns before Reset is
    // reached, so the module is left alone.
    ResetKind kind;
    if (f[2] == "COLD") kind = ResetKind::Cold;
    else if (f[2] == "HOT") kind = ResetKind::Hot;
    else if (f[2] == "FACT") kind = ResetKind::Factory;
    else return false;
    c.m.Reset(kind, c.now);
    return true;
}
bool ComSave(Ctx& c, const Fields& f) {
    if (f.size() != 2) return false;
    c.m.SaveToRom();
    return true;
}
bool ComReinit(Ctx& c, const Fields& f) {
    if (f.size() != 2) return false;
    c.m.Restart(c.now);
    return true;
}

using RepFn = std::string (*)(Ctx&);
using ActFn = bool (*)(Ctx&, const Fields&);

// One row per command word: its reply values, and what a SET or COM does. A GET that names a
// port (port state and settings) must name port 1, the module's only port.
struct Word {
    const char* word;
    RepFn rep;      // null: the word has no GET
    ActFn set;      // null: no SET
    ActFn com;      // null: no COM
    bool portArg;   // GET carries the port number
};

// HandleCommand searches this table, so a new command needs a row here and its handlers above. The
// words must be unique, because the search keeps the last match. A null handler means that verb is
// refused: "clock_quality,SET,1" finds its row but ends in NAK.
const Word kWords[] = {
    {"version", RepVersion, nullptr, nullptr, false},
    {"mac_addr", RepMac, SetMac, nullptr, false},
    {"ethernet_itf", RepEthernet, SetEthernet, nullptr, false},
    {"ptp_clock_settings", RepClockSettings, SetClockSettings, nullptr, false},
    {"ptp_unit_settings", RepUnit, SetUnit, nullptr, false},
    {"ptp_port_state", RepPortState, SetPortState, nullptr, true},
    {"ptp_port_settings", RepPortSettings, SetPortSettings, nullptr, true},
    {"clock_quality", RepQuality, nullptr, nullptr, false},
    {"time_properties", RepTimeProps, nullptr, nullptr, false},
    {"parent_properties", RepParent, nullptr, nullptr, false},
    {"gm_properties", RepGm, nullptr, nullptr, false},
    {"tod_settings", RepTodSettings, SetTod, nullptr, false},
    {"pps_settings", RepPps, SetPps, nullptr, false},
    {"module_status", RepModuleStatus, nullptr, nullptr, false},
    {"ptp_user_description", RepUserDesc, SetUserDesc, nullptr, false},
    {"clock_properties", RepClockProps, nullptr, nullptr, false},
    {"reset", nullptr, nullptr, ComReset, false},
    {"save_to_rom", nullptr, nullptr, ComSave, false},
    {"ptp_reinit", nullptr, nullptr, ComReinit, false},
};

}  // namespace

// Splits the line, finds the word's row and lets the verb pick the handler. Each path returns
// exactly one reply line, and whatever matches no path ends in the NAK at the bottom.
std::vector<std::string> HandleCommand(std::string_view line, ModuleState& m, Board& b, int64_t nowMs) {
    Fields f = Split(line);
    // Split returns at least one field, so f[0] exists even for an empty line. The NAK repeats the
    // word as received, known or not.
    std::string word = f[0];
    const std::string nak = word + ",NAK";
    if (f.size() < 2) return {nak};
    const Word* w = nullptr;
    for (const Word& row : kWords)
        if (word == row.word) w = &row;
    if (w == nullptr) return {nak};
    Ctx c{m, b, nowMs};
    const std::string& verb = f[1];
    if (verb == "GET" && w->rep) {
        // The host names port 1 whatever number the port settings hold: the module has one port.
        if (w->portArg ? (f.size() != 3 || f[2] != "1") : f.size() != 2)
            return {nak};
        // The handler supplies only the values; the word and ",REP," are added here.
        // "pps_settings,GET" with both flags set answers "pps_settings,REP,Y,Y".
        return {word + ",REP," + w->rep(c)};
    }
    // SETs and commands are confirmed with "<word>,OK", never with a REP line: a REP line of
    // the state just after a SET could reach the host after a later reset and pass for the
    // answer to its next GET.
    if (verb == "SET" && w->set) {
        // The SET handlers return false before they store anything when a field is malformed, so
        // for those a NAK means the settings are unchanged.
        if (!w->set(c, f)) return {nak};
        return {word + ",OK"};
    }
    if (verb == "COM" && w->com) {
        if (!w->com(c, f)) return {nak};
        return {word + ",OK"};
    }
    // The table has no column for ACK, so its one use is handled here. It takes no port number,
    // and it is confirmed with OK even when the port was not faulty; only a faulty port is
    // restarted.
    if (verb == "ACK" && word == "ptp_port_state" && f.size() == 2) {
        // The acknowledge clears a fault the port latched; the port walks back to SLAVE.
        if (m.PortState(nowMs) == HORIX_PORT_STATE_FAULTY) m.Restart(nowMs);
        return {word + ",OK"};
    }
    return {nak};
}

std::string TodReport(const ModuleState& m, const Board& b, int64_t nowMs) {
    int ts = m.settings.tod.timescale;
    // A configured timescale other than TAI or GPS is reported in UTC.
    uint32_t scale = ts == HORIX_TOD_TIMESCALE_TAI ? kScaleTai : ts == HORIX_TOD_TIMESCALE_GPS ? kScaleGps : kScaleUtc;
    // The board's UTC is moved to the chosen scale in microseconds, then divided down to whole
    // seconds; the fraction is dropped, so 5999999 gives 5.
    int64_t secs = b.ScaleMicros(b.UtcMicros(), scale) / 1000000;
    // Y needs both conditions: the port in SLAVE at this time and the board's sync flag set.
    bool locked = m.PortState(nowMs) == HORIX_PORT_STATE_SLAVE && b.sync;
    char buf[80];
    std::snprintf(buf, sizeof buf, "tod,REP,%" PRId64 ",%s,%s", secs, TimescaleWord(static_cast<int>(scale)),
                  Flag(locked));
    return buf;
}

std::string MaskSecrets(std::string_view line) {
    if (line.rfind("mac_addr,SET,", 0) == 0) {
        size_t last = line.rfind(',');
        // The prefix's own last comma is at index 12, so a later one means another field follows
        // the address. The text after the last comma is replaced: "mac_addr,SET,<address>,abc" is
        // shown as "mac_addr,SET,<address>,***". Lines without that field come back unchanged.
        if (last > 12) return std::string(line.substr(0, last + 1)) + "***";
    }
    return std::string(line);
}

}  // namespace horixsim
