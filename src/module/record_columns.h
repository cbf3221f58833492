// SPDX-License-Identifier: MIT
// One column table per serial record: the order, kind and record member of every value of a
// line. The reply parser walks it to store a REP line, the command builder to compose a SET.
#pragma once

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "channel_areas.h"
#include "reply_values.h"

namespace lumetra::wire {

// One value of a record's line. `read` stores the value text (never null, possibly empty)
// into the record; `write` appends the value to a SET line and returns false when the value
// cannot travel on the line (nothing is sent then). A column the REP line does not carry has
// no `read`, one the SET line does not carry no `write`.
template <class Rec>
struct Column {
    void (*read)(const char* value, Rec& rec) = nullptr;
    bool (*write)(std::string& line, const Rec& rec) = nullptr;
};

struct WordCode {
    const char* word;
    int code;
};

// The words of a code on the line: unknown words read as `readOther` (or leave the value as it
// was when `keepOnOther`), unknown codes are written as `writeOther`.
struct WordMap {
    std::span<const WordCode> words;
    int readOther;
    bool keepOnOther;
    const char* writeOther;
};

namespace detail {

template <class T>
struct MemberOf;
template <class R, class M>
struct MemberOf<M R::*> {
    using Record = R;
    using Type = M;
};

template <auto Member>
using RecordOf = typename MemberOf<decltype(Member)>::Record;

inline bool Append(std::string& line, const char* format, auto... values) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, values...);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
    line += buf;
    return true;
}

inline char YesNo(int flag) { return flag != 0 ? 'Y' : 'N'; }

// A separator or a line end inside a text would cut the line into other fields or into a
// second command the module would obey; control characters have no business there either.
inline bool SafeText(std::string_view text) {
    for (unsigned char c : text) {
        if (c == ',' || c == ';' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace detail

// "Y"/"N" both ways.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Flag() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { r.*Member = reply::ReadFlag(v) ? 1 : 0; },
            [](std::string& line, const R& r) {
                line += detail::YesNo(r.*Member);
                return true;
            }};
}

// A flag on the line that is true when the member is 0 (slave only against the PTP mode).
template <auto Member>
constexpr Column<detail::RecordOf<Member>> ZeroFlag() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { r.*Member = reply::ReadFlag(v) ? 0 : 1; },
            [](std::string& line, const R& r) {
                line += r.*Member != 0 ? 'N' : 'Y';
                return true;
            }};
}

// Read as a decimal; written as an unsigned 32-bit decimal (-3 goes out as 4294967293).
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Unsigned() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { r.*Member = reply::ReadDecimal(v); },
            [](std::string& line, const R& r) {
                return detail::Append(line, "%u", static_cast<unsigned>(r.*Member));
            }};
}

// Read and written as a signed decimal.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Signed() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { r.*Member = reply::ReadDecimal(v); },
            [](std::string& line, const R& r) { return detail::Append(line, "%d", static_cast<int>(r.*Member)); }};
}

// Read only: a decimal.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Decimal() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { r.*Member = reply::ReadDecimal(v); }, nullptr};
}

// Read only: up to `Digits` hexadecimal digits; a value that cannot be read changes nothing.
template <auto Member, int Digits>
constexpr Column<detail::RecordOf<Member>> Hex() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) {
                unsigned h;
                if (reply::ReadHex(v, Digits, &h)) r.*Member = static_cast<int>(h);
            },
            nullptr};
}

// Read only: a signed 64-bit number ("%lli"); a value that cannot be read changes nothing.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Integer64() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) {
                std::int64_t n = 0;
                if (reply::ReadInt64(v, &n)) r.*Member = n;
            },
            nullptr};
}

// Eight bytes: read "%2hx." each, written in lower-case hexadecimal joined by dots.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Identity() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { reply::ReadIdentity(v, r.*Member); },
            [](std::string& line, const R& r) {
                const unsigned char* id = r.*Member;
                return detail::Append(line, "%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x", id[0], id[1], id[2], id[3],
                                      id[4], id[5], id[6], id[7]);
            }};
}

// Six bytes: read "%2hx:" each, written in upper-case hexadecimal joined by colons.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Mac() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { reply::ReadMac(v, r.*Member); },
            [](std::string& line, const R& r) {
                const unsigned char* m = r.*Member;
                return detail::Append(line, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
            }};
}

// Four octets: read with leading zeros allowed, written in plain decimal.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Ipv4() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { reply::ReadIpv4(v, r.*Member); },
            [](std::string& line, const R& r) {
                const unsigned char* a = r.*Member;
                return detail::Append(line, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
            }};
}

// A fixed text field: read and cut at its capacity less one; written up to that, refused when
// it holds a separator or a control character.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Text() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { reply::CopyText(v, r.*Member, sizeof(r.*Member)); },
            [](std::string& line, const R& r) {
                const std::string_view text(r.*Member, strnlen(r.*Member, sizeof(r.*Member) - 1));
                if (!detail::SafeText(text)) return false;
                line += text;
                return true;
            }};
}

// Written only: a text the module takes but never reports (a password).
template <auto Member>
constexpr Column<detail::RecordOf<Member>> SecretText() {
    return {nullptr, Text<Member>().write};
}

// Read only: the first character of the value.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Character() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { r.*Member = v[0]; }, nullptr};
}

// A value the line carries that nobody stores.
template <class Rec>
constexpr Column<Rec> Unused() {
    return {};
}

// A code carried as a word.
template <auto Member, const WordMap& Map>
constexpr Column<detail::RecordOf<Member>> Word() {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) {
                for (const WordCode& e : Map.words) {
                    if (std::strcmp(e.word, v) == 0) {
                        r.*Member = e.code;
                        return;
                    }
                }
                if (!Map.keepOnOther) r.*Member = Map.readOther;
            },
            [](std::string& line, const R& r) {
                const char* word = Map.writeOther;
                for (const WordCode& e : Map.words)
                    if (e.code == r.*Member) word = e.word;
                line += word;
                return true;
            }};
}

// --- The words ------------------------------------------------------------------------------

inline constexpr WordCode kPortStateWords[] = {
    {"INITIALIZING", HORIX_PORT_STATE_INITIALIZING}, {"FAULTY", HORIX_PORT_STATE_FAULTY},
    {"DISABLED", HORIX_PORT_STATE_DISABLED},         {"LISTENING", HORIX_PORT_STATE_LISTENING},
    {"PRE_MASTER", HORIX_PORT_STATE_PRE_MASTER},     {"MASTER", HORIX_PORT_STATE_MASTER},
    {"PASSIVE", HORIX_PORT_STATE_PASSIVE},           {"UNCALIBRATED", HORIX_PORT_STATE_UNCALIBRATED},
};
// The module's own word for slave differs between firmware releases: anything unknown is slave.
inline constexpr WordMap kPortStateMap{kPortStateWords, HORIX_PORT_STATE_SLAVE, false, "SLAVE"};

inline constexpr WordCode kDelayWords[] = {{"E2E", HORIX_DELAY_E2E}, {"P2P", HORIX_DELAY_P2P}};
inline constexpr WordMap kDelayMap{kDelayWords, HORIX_DELAY_DISABLED, false, "Disabled"};

// The module knows no LOCAL: anything but UTC and GPS goes out as TAI; a word it sends that is
// none of the three leaves the setting as it was.
inline constexpr WordCode kTodTimescaleWords[] = {
    {"UTC", HORIX_TOD_TIMESCALE_UTC}, {"TAI", HORIX_TOD_TIMESCALE_TAI}, {"GPS", HORIX_TOD_TIMESCALE_GPS}};
inline constexpr WordMap kTodTimescaleMap{kTodTimescaleWords, 0, true, "TAI"};

// The time sources the module may name; any other value, or none, is "other".
inline void ReadTimeSource(const char* v, HORIX_PTR_TimePropObj& t) {
    constexpr int kKnown[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xA0};
    unsigned source = 0;
    t.timeSource = HORIX_TIME_SOURCE_OTHER;
    if (!reply::ReadHex(v, 2, &source)) return;
    for (int known : kKnown)
        if (static_cast<int>(source) == known) t.timeSource = known;
}

// --- One table per record, in the order of the line's values ------------------------------

using EI = HORIX_PTR_EthernetItfObj;
inline constexpr Column<EI> kEthernetColumns[] = {
    Flag<&EI::dhcpEnabled>(), Ipv4<&EI::ipAddress>(), Ipv4<&EI::netMask>(), Ipv4<&EI::gateway>(),
    {Ipv4<&EI::currentIp>().read, nullptr},  // reported, never set
};

using MA = HORIX_PTR_MacAddrObj;
inline constexpr Column<MA> kMacColumns[] = {Mac<&MA::mac>(), SecretText<&MA::password>()};

using CS = HORIX_PTR_ClockSettingsObj;
inline constexpr Column<CS> kClockSettingsColumns[] = {Flag<&CS::clockRunning>(), Flag<&CS::externalClock>()};

using TS = HORIX_PTR_TodSettingsObj;
inline constexpr Column<TS> kTodSettingsColumns[] = {Flag<&TS::enable>(), Word<&TS::timescale, kTodTimescaleMap>()};

inline constexpr Column<PpsSettings> kPpsColumns[] = {Flag<&PpsSettings::enable>(),
                                                       Flag<&PpsSettings::risingEdge>()};

using US = HORIX_PTR_UnitSettingsObj;
// The line carries "slave only", the record the PTP mode (0 for slave only).
inline constexpr Column<US> kUnitColumns[] = {
    Identity<&US::identity>(), Unsigned<&US::domainNumber>(), Unsigned<&US::priority1>(),
    Unsigned<&US::priority2>(), Flag<&US::oneStepMode>(),     ZeroFlag<&US::mode>(),
    Flag<&US::unicast>(),
};

using PT = HORIX_PTR_PortStateObj;
inline constexpr Column<PT> kPortStateColumns[] = {
    Signed<&PT::portNumber>(), Flag<&PT::enable>(),
    {Word<&PT::portState, kPortStateMap>().read, nullptr},  // reported, never set
    {Flag<&PT::link>().read, nullptr},
};

using PS = HORIX_PTR_PortSettingsObj;
inline constexpr Column<PS> kPortSettingsColumns[] = {
    Unsigned<&PS::portNumber>(),          Unsigned<&PS::announceReceiptTimeout>(),
    Unsigned<&PS::logAnnounceInterval>(), Unsigned<&PS::logSyncInterval>(),
    Unsigned<&PS::logDelayReqInterval>(), Word<&PS::delayMechanism, kDelayMap>(),
    Unsigned<&PS::logPdelayReqInterval>(),
};

using UD = HORIX_PTR_UserDescObj;
inline constexpr Column<UD> kUserDescColumns[] = {Text<&UD::name>(), Text<&UD::location>()};

using MI = HORIX_PTR_ModuleInfoObj;
inline constexpr Column<MI> kVersionColumns[] = {
    Decimal<&MI::ptpVersion>(), Character<&MI::hardwareVersion>(), Unused<MI>(),
    Decimal<&MI::softwareVersion>(), Text<&MI::softwareDate>(), Text<&MI::softwareTime>(),
};

using CQ = HORIX_PTR_ClkQualityObj;
inline constexpr Column<CQ> kClockQualityColumns[] = {
    Decimal<&CQ::clockClass>(), Hex<&CQ::clockAccuracy, 2>(), Hex<&CQ::offsetScaledLogVariance, 4>()};

using TP = HORIX_PTR_TimePropObj;
inline constexpr Column<TP> kTimePropertiesColumns[] = {
    Decimal<&TP::currentUtcOffset>(),
    Flag<&TP::currentUtcOffsetValid>(),
    Flag<&TP::forwardLeap>(),
    Flag<&TP::backwardLeap>(),
    Flag<&TP::timeTraceable>(),
    Flag<&TP::frequencyTraceable>(),
    Flag<&TP::ptpTimescale>(),
    {ReadTimeSource, nullptr},
};

using PP = HORIX_PTR_ParentPropObj;
inline constexpr Column<PP> kParentColumns[] = {
    Identity<&PP::identity>(), Decimal<&PP::portNumber>(), Flag<&PP::statsCalculated>(),
    Decimal<&PP::observedVariance>(), Decimal<&PP::observedPhaseChangeRate>(),
};

using GM = HORIX_PTR_GmPropObj;
inline constexpr Column<GM> kGmColumns[] = {
    Identity<&GM::identity>(),           Decimal<&GM::clockClass>(), Hex<&GM::clockAccuracy, 2>(),
    Hex<&GM::offsetScaledLogVariance, 4>(), Decimal<&GM::priority1>(),  Decimal<&GM::priority2>(),
};

inline constexpr Column<int> kModuleStatusColumns[] = {{[](const char* v, int& status) { status = reply::ReadDecimal(v); }, nullptr}};

using CP = HORIX_PTR_ClockPropObj;
// Steps removed keeps the low 16 bits of the number.
inline constexpr Column<CP> kClockPropertiesColumns[] = {
    {[](const char* v, CP& p) { p.stepsRemoved = static_cast<std::uint16_t>(reply::ReadDecimal(v) & 0xFFFF); }, nullptr},
    Integer64<&CP::offsetFromMaster>(),
    Integer64<&CP::meanPathDelay>(),
};

// --- Walking a table -----------------------------------------------------------------------

// Stores the values of a split REP line: `value(k)` is value #k+1 (empty when missing).
template <class Rec, std::size_t N, class Values>
void StoreColumns(std::span<const Column<Rec>, N> columns, const Values& value, Rec& rec) {
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k].read) columns[k].read(value(static_cast<int>(k) + 1), rec);
}

// "<word>,SET,<values>": the columns the SET carries, in table order. A column whose bit is
// set in `leftOut` keeps its place as an empty value. False when a value cannot travel.
template <class Rec>
bool ComposeSet(std::string_view word, std::span<const Column<Rec>> columns, const Rec& rec, std::string& line,
                unsigned leftOut = 0) {
    line.assign(word);
    line += ",SET";
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (!columns[k].write) continue;
        line += ',';
        if ((leftOut >> k) & 1U) continue;
        if (!columns[k].write(line, rec)) return false;
    }
    return true;
}

}  // namespace lumetra::wire
