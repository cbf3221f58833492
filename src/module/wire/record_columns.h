// SPDX-License-Identifier: MIT
// One column table per serial record: the order, kind and record member of every value of a
// line. The reply parser walks it to store a REP line, the command builder to compose a SET.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "channel_areas.h"
#include "reply_values.h"

namespace lumetra::wire {

// One value of a record's line. `read` takes the value text (never null, possibly empty) into
// the record and returns false when the value is not of the column's form or out of its range
// (the record may then hold part of it: readers work on a copy); `write` appends the value to a
// SET line and returns false when the value cannot travel on the line (nothing is sent then).
// A column the REP line does not carry has no `read`, one the SET line does not carry no
// `write`. `name` names the field in messages ("priority1").
template <class Rec>
struct Column {
    bool (*read)(const char* value, Rec& rec) = nullptr;
    bool (*write)(std::string& line, const Rec& rec) = nullptr;
    const char* name = nullptr;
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

// A word of the line: letters, digits and a few marks, nothing that a changed byte could hide in.
inline bool PlainWord(const char* v) {
    if (*v == '\0') return false;
    for (; *v != '\0'; ++v) {
        const auto c = static_cast<unsigned char>(*v);
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

template <auto Member, long long Min, long long Max>
bool ReadNumber(const char* v, RecordOf<Member>& r) {
    std::int64_t n = 0;
    if (!reply::ReadDecimal(v, Min, Max, &n)) return false;
    r.*Member = static_cast<typename MemberOf<decltype(Member)>::Type>(n);
    return true;
}

}  // namespace detail

// The same column without its SET side: the module reports the value, nobody sets it.
template <class Rec>
constexpr Column<Rec> ReadOnly(Column<Rec> c) {
    c.write = nullptr;
    return c;
}

// "Y"/"N" both ways.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Flag(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) {
                bool b = false;
                if (!reply::ReadFlag(v, &b)) return false;
                r.*Member = b ? 1 : 0;
                return true;
            },
            [](std::string& line, const R& r) {
                line += detail::YesNo(r.*Member);
                return true;
            },
            name};
}

// A flag on the line that is true when the member is 0 (slave only against the PTP mode).
template <auto Member>
constexpr Column<detail::RecordOf<Member>> ZeroFlag(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) {
                bool b = false;
                if (!reply::ReadFlag(v, &b)) return false;
                r.*Member = b ? 0 : 1;
                return true;
            },
            [](std::string& line, const R& r) {
                line += r.*Member != 0 ? 'N' : 'Y';
                return true;
            },
            name};
}

// Read as a decimal in [Min, Max]; written as an unsigned 32-bit decimal (-3 goes out as
// 4294967293).
template <auto Member, long long Min, long long Max>
constexpr Column<detail::RecordOf<Member>> Unsigned(const char* name) {
    using R = detail::RecordOf<Member>;
    return {detail::ReadNumber<Member, Min, Max>,
            [](std::string& line, const R& r) {
                return detail::Append(line, "%u", static_cast<unsigned>(r.*Member));
            },
            name};
}

// Read as a decimal in [Min, Max]; written as a signed decimal.
template <auto Member, long long Min, long long Max>
constexpr Column<detail::RecordOf<Member>> Signed(const char* name) {
    using R = detail::RecordOf<Member>;
    return {detail::ReadNumber<Member, Min, Max>,
            [](std::string& line, const R& r) { return detail::Append(line, "%d", static_cast<int>(r.*Member)); },
            name};
}

// Read only: a decimal in [Min, Max].
template <auto Member, long long Min, long long Max>
constexpr Column<detail::RecordOf<Member>> Decimal(const char* name) {
    return {detail::ReadNumber<Member, Min, Max>, nullptr, name};
}

// Read only: one to `Digits` hexadecimal digits.
template <auto Member, int Digits>
constexpr Column<detail::RecordOf<Member>> Hex(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) {
                unsigned h = 0;
                if (!reply::ReadHex(v, Digits, &h)) return false;
                r.*Member = static_cast<int>(h);
                return true;
            },
            nullptr, name};
}

// Read only: a signed 64-bit decimal.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Integer64(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) {
                std::int64_t n = 0;
                if (!reply::ReadInt64(v, &n)) return false;
                r.*Member = n;
                return true;
            },
            nullptr, name};
}

// Eight bytes: read as exactly two hexadecimal digits each joined by dots, written in
// lower-case hexadecimal the same way.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Identity(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { return reply::ReadIdentity(v, r.*Member); },
            [](std::string& line, const R& r) {
                const unsigned char* id = r.*Member;
                return detail::Append(line, "%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x", id[0], id[1], id[2], id[3],
                                      id[4], id[5], id[6], id[7]);
            },
            name};
}

// Six bytes: read as exactly two hexadecimal digits each joined by colons, written in
// upper-case hexadecimal the same way.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Mac(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { return reply::ReadMac(v, r.*Member); },
            [](std::string& line, const R& r) {
                const unsigned char* m = r.*Member;
                return detail::Append(line, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
            },
            name};
}

// Four octets: read as decimal octets (leading zeros allowed, still decimal), written in
// plain decimal.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Ipv4(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { return reply::ReadIpv4(v, r.*Member); },
            [](std::string& line, const R& r) {
                const unsigned char* a = r.*Member;
                return detail::Append(line, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
            },
            name};
}

// A fixed text field: read when it fits its capacity less one and holds no control
// character; written up to that, refused when it holds a separator or a control character.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Text(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) { return reply::ReadText(v, r.*Member, sizeof(r.*Member)); },
            [](std::string& line, const R& r) {
                const std::string_view text(r.*Member, strnlen(r.*Member, sizeof(r.*Member) - 1));
                if (!detail::SafeText(text)) return false;
                line += text;
                return true;
            },
            name};
}

// Written only: a text the module takes but never reports (a password).
template <auto Member>
constexpr Column<detail::RecordOf<Member>> SecretText(const char* name) {
    return {nullptr, Text<Member>(name).write, name};
}

// Read only: one printable character.
template <auto Member>
constexpr Column<detail::RecordOf<Member>> Character(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) {
                const auto c = static_cast<unsigned char>(v[0]);
                if (c <= 0x20 || c >= 0x7F || v[1] != '\0') return false;
                r.*Member = v[0];
                return true;
            },
            nullptr, name};
}

// A value the line carries that nobody stores.
template <class Rec>
constexpr Column<Rec> Unused() {
    return {};
}

// A code carried as a word.
template <auto Member, const WordMap& Map>
constexpr Column<detail::RecordOf<Member>> Word(const char* name) {
    using R = detail::RecordOf<Member>;
    return {[](const char* v, R& r) {
                if (!detail::PlainWord(v)) return false;
                for (const WordCode& e : Map.words) {
                    if (std::strcmp(e.word, v) == 0) {
                        r.*Member = e.code;
                        return true;
                    }
                }
                if (!Map.keepOnOther) r.*Member = Map.readOther;
                return true;
            },
            [](std::string& line, const R& r) {
                const char* word = Map.writeOther;
                for (const WordCode& e : Map.words)
                    if (e.code == r.*Member) word = e.word;
                line += word;
                return true;
            },
            name};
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

// The time sources the module may name; any other code is "other".
inline bool ReadTimeSource(const char* v, HORIX_PTR_TimePropObj& t) {
    constexpr int kKnown[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xA0};
    unsigned source = 0;
    if (!reply::ReadHex(v, 2, &source)) return false;
    t.timeSource = HORIX_TIME_SOURCE_OTHER;
    for (int known : kKnown)
        if (static_cast<int>(source) == known) t.timeSource = known;
    return true;
}

// --- One table per record, in the order of the line's values ------------------------------
// Ranges: 8-bit PTP fields 0..255, 16-bit ones 0..65535, log intervals -128..127 as the
// module reports them (signed), 32-bit signed ones the whole int range.

constexpr long long kIntMin = INT32_MIN;
constexpr long long kIntMax = INT32_MAX;

using EthernetInterface = HORIX_PTR_EthernetItfObj;
inline constexpr Column<EthernetInterface> kEthernetColumns[] = {
    Flag<&EthernetInterface::dhcpEnabled>("dhcp_enabled"),
    Ipv4<&EthernetInterface::ipAddress>("ip_address"),
    Ipv4<&EthernetInterface::netMask>("netmask"),
    Ipv4<&EthernetInterface::gateway>("gateway"),
    ReadOnly(Ipv4<&EthernetInterface::currentIp>("current_ip")),  // reported, never set
};

using MacAddress = HORIX_PTR_MacAddrObj;
inline constexpr Column<MacAddress> kMacColumns[] = {Mac<&MacAddress::mac>("mac_address"),
                                                     SecretText<&MacAddress::password>("password")};

using ClockSettings = HORIX_PTR_ClockSettingsObj;
inline constexpr Column<ClockSettings> kClockSettingsColumns[] = {
    Flag<&ClockSettings::clockRunning>("clock_running"), Flag<&ClockSettings::externalClock>("external_clock")};

using TodSettings = HORIX_PTR_TodSettingsObj;
inline constexpr Column<TodSettings> kTodSettingsColumns[] = {
    Flag<&TodSettings::enable>("tod_enable"), Word<&TodSettings::timescale, kTodTimescaleMap>("tod_timescale")};

inline constexpr Column<PpsSettings> kPpsColumns[] = {Flag<&PpsSettings::enable>("pps_enable"),
                                                       Flag<&PpsSettings::risingEdge>("pps_rising_edge")};

using UnitSettings = HORIX_PTR_UnitSettingsObj;
// The line carries "slave only", the record the PTP mode (0 for slave only).
inline constexpr Column<UnitSettings> kUnitColumns[] = {
    Identity<&UnitSettings::identity>("identity"),
    Unsigned<&UnitSettings::domainNumber, 0, 255>("domain_number"),
    Unsigned<&UnitSettings::priority1, 0, 255>("priority1"),
    Unsigned<&UnitSettings::priority2, 0, 255>("priority2"),
    Flag<&UnitSettings::oneStepMode>("one_step_mode"),
    ZeroFlag<&UnitSettings::mode>("slave_only"),
    Flag<&UnitSettings::unicast>("unicast"),
};

using PortState = HORIX_PTR_PortStateObj;
inline constexpr Column<PortState> kPortStateColumns[] = {
    Signed<&PortState::portNumber, 0, 65535>("port_number"),
    Flag<&PortState::enable>("enable"),
    ReadOnly(Word<&PortState::portState, kPortStateMap>("state")),  // reported, never set
    ReadOnly(Flag<&PortState::link>("link")),
};

using PortSettings = HORIX_PTR_PortSettingsObj;
inline constexpr Column<PortSettings> kPortSettingsColumns[] = {
    Unsigned<&PortSettings::portNumber, 0, 65535>("port_number"),
    Unsigned<&PortSettings::announceReceiptTimeout, 0, 255>("announce_receipt_timeout"),
    Unsigned<&PortSettings::logAnnounceInterval, -128, 127>("log_announce_interval"),
    Unsigned<&PortSettings::logSyncInterval, -128, 127>("log_sync_interval"),
    Unsigned<&PortSettings::logDelayReqInterval, -128, 127>("log_delay_req_interval"),
    Word<&PortSettings::delayMechanism, kDelayMap>("delay_mechanism"),
    Unsigned<&PortSettings::logPdelayReqInterval, -128, 127>("log_pdelay_req_interval"),
};

using UserDescription = HORIX_PTR_UserDescObj;
inline constexpr Column<UserDescription> kUserDescColumns[] = {Text<&UserDescription::name>("name"),
                                                               Text<&UserDescription::location>("location")};

using ModuleInfo = HORIX_PTR_ModuleInfoObj;
inline constexpr Column<ModuleInfo> kVersionColumns[] = {
    Decimal<&ModuleInfo::ptpVersion, 0, 255>("ptp_version"),
    Character<&ModuleInfo::hardwareVersion>("hardware_version"),
    Unused<ModuleInfo>(),
    Decimal<&ModuleInfo::softwareVersion, 0, kIntMax>("software_version"),
    Text<&ModuleInfo::softwareDate>("software_date"),
    Text<&ModuleInfo::softwareTime>("software_time"),
};

using ClockQuality = HORIX_PTR_ClkQualityObj;
inline constexpr Column<ClockQuality> kClockQualityColumns[] = {
    Decimal<&ClockQuality::clockClass, 0, 255>("clock_class"),
    Hex<&ClockQuality::clockAccuracy, 2>("clock_accuracy"),
    Hex<&ClockQuality::offsetScaledLogVariance, 4>("offset_scaled_log_variance")};

using TimeProperties = HORIX_PTR_TimePropObj;
inline constexpr Column<TimeProperties> kTimePropertiesColumns[] = {
    Decimal<&TimeProperties::currentUtcOffset, -32768, 32767>("utc_offset"),
    Flag<&TimeProperties::currentUtcOffsetValid>("utc_offset_valid"),
    Flag<&TimeProperties::forwardLeap>("forward_leap"),
    Flag<&TimeProperties::backwardLeap>("backward_leap"),
    Flag<&TimeProperties::timeTraceable>("time_traceable"),
    Flag<&TimeProperties::frequencyTraceable>("freq_traceable"),
    Flag<&TimeProperties::ptpTimescale>("ptp_timescale"),
    {ReadTimeSource, nullptr, "ptp_timesource"},
};

using ParentProperties = HORIX_PTR_ParentPropObj;
inline constexpr Column<ParentProperties> kParentColumns[] = {
    Identity<&ParentProperties::identity>("identity"),
    Decimal<&ParentProperties::portNumber, 0, 65535>("port_number"),
    Flag<&ParentProperties::statsCalculated>("stats_calculated"),
    Decimal<&ParentProperties::observedVariance, 0, 65535>("observed_oslv"),
    Decimal<&ParentProperties::observedPhaseChangeRate, kIntMin, kIntMax>("observed_cpcr"),
};

using GrandmasterProperties = HORIX_PTR_GmPropObj;
inline constexpr Column<GrandmasterProperties> kGmColumns[] = {
    Identity<&GrandmasterProperties::identity>("identity"),
    Decimal<&GrandmasterProperties::clockClass, 0, 255>("clock_class"),
    Hex<&GrandmasterProperties::clockAccuracy, 2>("clock_accuracy"),
    Hex<&GrandmasterProperties::offsetScaledLogVariance, 4>("offset_scaled_log_variance"),
    Decimal<&GrandmasterProperties::priority1, 0, 255>("priority1"),
    Decimal<&GrandmasterProperties::priority2, 0, 255>("priority2"),
};

// The reset cause: -1 unknown, the known causes and room for codes of later firmware.
inline constexpr Column<int> kModuleStatusColumns[] = {{[](const char* v, int& status) {
                                                             std::int64_t n = 0;
                                                             if (!reply::ReadDecimal(v, -1, 255, &n)) return false;
                                                             status = static_cast<int>(n);
                                                             return true;
                                                         },
                                                         nullptr, "reset_cause"}};

using ClockProperties = HORIX_PTR_ClockPropObj;
inline constexpr Column<ClockProperties> kClockPropertiesColumns[] = {
    Decimal<&ClockProperties::stepsRemoved, 0, 65535>("steps_removed"),
    Integer64<&ClockProperties::offsetFromMaster>("offset_from_master"),
    Integer64<&ClockProperties::meanPathDelay>("mean_path_delay"),
};

// --- Walking a table -----------------------------------------------------------------------

// Takes the values of a split REP line into `rec`: `value(k)` is value #k+1 (empty when
// missing). Returns null when every value was read, else the column that refused its value
// (then `rec` may hold part of the line: read into a copy).
template <class Rec, std::size_t N, class Values>
const Column<Rec>* StoreColumns(std::span<const Column<Rec>, N> columns, const Values& value, Rec& rec) {
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k].read && !columns[k].read(value(static_cast<int>(k) + 1), rec)) return &columns[k];
    return nullptr;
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
