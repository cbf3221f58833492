// SPDX-License-Identifier: MIT
// The description of the module value groups and the field rules that walk it.
#include "module_groups.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <type_traits>

#include "utf8_text.h"

namespace lumetra {
namespace {

// Accessors of record members, made once per member from pointers to members.
template <auto Record, auto Member>
long long GetMember(const ModuleRecords& r) {
    // Record picks the record inside ModuleRecords and Member the value inside that record. Both
    // are fixed at compile time, so each pair becomes a plain function whose address the table can
    // hold.
    return static_cast<long long>((r.*Record).*Member);
}
// Narrows the value to the member's own type without a check, so the range must be checked before
// the call, as ParseField does for Integer fields. In an unsigned 8-bit member, 300 would be kept
// as 44.
template <auto Record, auto Member>
void SetMember(ModuleRecords& r, long long v) {
    auto& m = (r.*Record).*Member;
    m = static_cast<std::remove_reference_t<decltype(m)>>(v);
}
// For values that sit directly in ModuleRecords, such as resetCause and ppsEnable, where there is
// no inner record to step through.
template <auto Record>
long long GetWhole(const ModuleRecords& r) {
    return r.*Record;
}
template <auto Record>
void SetWhole(ModuleRecords& r, long long v) {
    r.*Record = static_cast<int>(v);
}
// Gives a view of the member's own storage, as long as the member itself. Nothing is copied, so
// writing through the view changes the record, and the view must not outlive it.
template <auto Record, auto Member>
std::span<unsigned char> MemberBytes(ModuleRecords& r) {
    auto& m = (r.*Record).*Member;
    return {reinterpret_cast<unsigned char*>(&m), sizeof m};
}

// The three pointers are get, set and bytes, in that order. A field has either the first two or
// the last, and TableFollowsItsEnums checks that this fits its type.
template <auto Record, auto Member>
constexpr ValueAccess Number() {
    return {&GetMember<Record, Member>, &SetMember<Record, Member>, nullptr};
}
template <auto Record>
constexpr ValueAccess Whole() {
    return {&GetWhole<Record>, &SetWhole<Record>, nullptr};
}
// With get null, FieldNumber answers 0 for such a field; its value is reached through BytesOf or
// access.bytes.
template <auto Record, auto Member>
constexpr ValueAccess Bytes() {
    return {nullptr, nullptr, &MemberBytes<Record, Member>};
}

// "Slave only" is the unit record's mode read backwards: mode 0 is slave only.
constexpr ValueAccess kSlaveOnly{
    [](const ModuleRecords& r) -> long long { return r.unit.mode == 0 ? 1 : 0; },
    [](ModuleRecords& r, long long v) { r.unit.mode = v != 0 ? 0 : 1; }, nullptr};

using R = ModuleRecords;
using W = WriteId;
using V = ValueType;

// One constructor per type keeps the table below to one line a field.
struct Row {
    // Needs to be unique only within its group: "priority1" appears under both grandmaster and
    // unit.
    const char* key;
    const char* label;
    // Separate from the editor's id, and the two may coincide: 1071 is the row id of the hardware
    // version and also the editor id of the device location. An id alone therefore does not
    // identify a field.
    int controlId;
    const char* gridName;
    // Must be one of the reads its group lists, which is checked at compile time. NoteRead uses it
    // to find the fields that a finished read fills.
    ReadId read;
    // None marks a value that is only shown. Any other write requires an editor control, or the
    // table check fails to compile.
    WriteId write;

    constexpr FieldInfo Flag(ValueAccess a) const { return Base(V::Flag, a); }
    // Both bounds are inclusive. ParseField tests them before it calls the setter, so they must
    // not be wider than the member can hold in a field that is written.
    constexpr FieldInfo Integer(long long min, long long max, ValueAccess a) const {
        FieldInfo f = Base(V::Integer, a);
        f.min = min;
        f.max = max;
        return f;
    }
    // Sets only the number of digits shown and leaves min and max as FieldInfo has them. The Hex
    // rows below all have W::None.
    constexpr FieldInfo Hex(int digits, ValueAccess a) const {
        FieldInfo f = Base(V::Hex, a);
        f.hexDigits = digits;
        return f;
    }
    // Keeps a pointer to the code set, so the set must live as long as the table.
    constexpr FieldInfo Code(const CodeSet& codes, ValueAccess a) const {
        FieldInfo f = Base(V::Code, a);
        f.codes = &codes;
        return f;
    }
    constexpr FieldInfo Address(ValueAccess a) const { return Base(V::Address, a); }
    constexpr FieldInfo Mac(ValueAccess a) const { return Base(V::Mac, a); }
    constexpr FieldInfo Identity(ValueAccess a) const { return Base(V::Identity, a); }
    // The capacity counts bytes without the closing NUL; ParseField adds one for it when it
    // copies.
    constexpr FieldInfo Text(std::size_t capacity, ValueAccess a) const {
        FieldInfo f = Base(V::Text, a);
        f.capacity = capacity;
        return f;
    }
    // Has no accessor at all: FieldText returns this fixed text and ParseField refuses to write
    // it.
    constexpr FieldInfo Placeholder(const char* text) const {
        FieldInfo f = Base(V::Placeholder, {});
        f.placeholder = text;
        return f;
    }

private:
    // The values are given by position, so they must stay in the order in which FieldInfo declares
    // its members. The builders above then fill in what their own type needs.
    constexpr FieldInfo Base(ValueType type, ValueAccess a) const {
        FieldInfo f{key, label, controlId, gridName, read, write, type};
        f.access = a;
        return f;
    }
};

// The settings editors' controls.
constexpr const char* kYesNo[] = {"Yes", "No"};
// The order matters, because the delay mechanism's editor names its fallback by index: 2 is
// "Disabled".
constexpr const char* kDelayOptions[] = {"E2E", "P2P", "Disabled"};
constexpr const char* kTimeScaleOptions[] = {"UTC", "TAI", "GPS"};  // LOCAL cannot be chosen

constexpr EditorInfo Line(const char* label, int id, const char* initial) {
    return {EditorControl::Line, label, id, initial};
}
// Only "Yes" selects Yes; any other text shows No.
constexpr EditorInfo YesNo(const char* label, int id, const char* initial) {
    // The last argument is the index of "No" in kYesNo. An initial text such as the "1" of Clock
    // Running is not "Yes", so it shows No.
    return {EditorControl::Choice, label, id, initial, kYesNo, 1};
}
constexpr EditorInfo Choice(const char* label, int id, const char* initial, std::span<const char* const> options,
                            int otherwise) {
    // `otherwise` is the index of the option shown when the text matches none, and must lie inside
    // options. The TOD timescale starts with "No", which is no option, so index 0 selects UTC.
    return {EditorControl::Choice, label, id, initial, options, otherwise};
}
constexpr EditorInfo AddressBox(const char* label, int id, const char* initial) {
    return {EditorControl::Address, label, id, initial};
}
// Holds a starting text but has no control, hence the null label and the zero id. The table check
// allows this only for fields with W::None.
constexpr EditorInfo Carried(const char* initial) { return {EditorControl::None, nullptr, 0, initial}; }

constexpr long long kU8 = 255;
constexpr long long kI32Min = INT32_MIN, kI32Max = INT32_MAX;

using GrandmasterProperties = HORIX_PTR_GmPropObj;
// Every row has W::None and no editor, so this group is only shown. As in each table here, the row
// order is also the order of the texts ReadGroup returns.
constexpr FieldInfo kGrandmaster[] = {
    Row{"identity", "Identity :", 1015, "Identity", ReadId::Grandmaster, W::None}
        .Identity(Bytes<&R::grandmaster, &GrandmasterProperties::identity>()),
    Row{"clock_class", "Clock Class :", 1016, "Clock Class", ReadId::Grandmaster, W::None}
        .Integer(0, kU8, Number<&R::grandmaster, &GrandmasterProperties::clockClass>()),
    Row{"clock_accuracy", "Clock Accuracy :", 1017, "Clock Accuracy", ReadId::Grandmaster, W::None}
        .Code(kClockAccuracyGm, Number<&R::grandmaster, &GrandmasterProperties::clockAccuracy>()),
    Row{"offset_scaled_log_variance", "Offset Scaled Log Variance :", 1018,
        "Offset Scaled Log Variance", ReadId::Grandmaster, W::None}
        .Hex(4, Number<&R::grandmaster, &GrandmasterProperties::offsetScaledLogVariance>()),
    Row{"priority1", "Priority 1 :", 1019, "Priority 1", ReadId::Grandmaster, W::None}
        .Integer(0, kU8, Number<&R::grandmaster, &GrandmasterProperties::priority1>()),
    Row{"priority2", "Priority 2 :", 1020, "Priority 2", ReadId::Grandmaster, W::None}
        .Integer(0, kU8, Number<&R::grandmaster, &GrandmasterProperties::priority2>()),
};

using ParentProperties = HORIX_PTR_ParentPropObj;
// Port numbers go up to 65535 here, while those of the port settings and the port state stop at
// 255.
constexpr FieldInfo kParent[] = {
    Row{"identity", "Identity :", 1021, "Identity", ReadId::Parent, W::None}
        .Identity(Bytes<&R::parent, &ParentProperties::identity>()),
    Row{"port_number", "Port Number :", 1022, "Port Number", ReadId::Parent, W::None}
        .Integer(0, 65535, Number<&R::parent, &ParentProperties::portNumber>()),
    Row{"stats_calculated", "Stats Calculated :", 1023, "Stats Calculated", ReadId::Parent, W::None}
        .Flag(Number<&R::parent, &ParentProperties::statsCalculated>()),
    Row{"observed_oslv", "Observed OSLV :", 1024, "Observed OSLV", ReadId::Parent, W::None}
        .Hex(4, Number<&R::parent, &ParentProperties::observedVariance>()),
    Row{"observed_cpcr", "Observed CPCR :", 1025, "Observed CPCR", ReadId::Parent, W::None}
        .Hex(8, Number<&R::parent, &ParentProperties::observedPhaseChangeRate>()),
};

using UnitSettings = HORIX_PTR_UnitSettingsObj;
// All rows share one read, one write and the one unit record. slave_only goes through kSlaveOnly,
// which turns the value round: "yes" parses to 1 and stores mode 0, "no" parses to 0 and stores
// mode 1.
constexpr FieldInfo kUnit[] = {
    Row{"identity", "Identity :", 1026, "Identity", ReadId::Unit, W::Unit}
        .Identity(Bytes<&R::unit, &UnitSettings::identity>())
        .In(Line("Identity :", 1063, "00:00:00:33:33:33")),
    Row{"one_step_mode", "One Step Mode :", 1027, "One Step Mode", ReadId::Unit, W::Unit}
        .Flag(Number<&R::unit, &UnitSettings::oneStepMode>())
        .In(YesNo("One Step Mode :", 1067, "No")),
    Row{"slave_only", "Slave Only :", 1028, "Slave Only", ReadId::Unit, W::Unit}.Flag(kSlaveOnly).In(YesNo("Slave Only :", 1057, "No")),
    Row{"unicast", "Unicast :", 1029, "Unicast", ReadId::Unit, W::Unit}
        .Flag(Number<&R::unit, &UnitSettings::unicast>())
        .In(YesNo("Unicast :", 1058, "No")),
    Row{"domain_number", "Domain Number :", 1030, "Domain Number", ReadId::Unit, W::Unit}
        .Integer(0, kU8, Number<&R::unit, &UnitSettings::domainNumber>())
        .In(Line("Domain Number :", 1064, "1")),
    Row{"priority1", "Priority 1 :", 1031, "Priority 1", ReadId::Unit, W::Unit}
        .Integer(0, kU8, Number<&R::unit, &UnitSettings::priority1>())
        .In(Line("Priority 1 :", 1065, "2")),
    Row{"priority2", "Priority 2 :", 1032, "Priority 2", ReadId::Unit, W::Unit}
        .Integer(0, kU8, Number<&R::unit, &UnitSettings::priority2>())
        .In(Line("Priority 2 :", 1066, "3")),
};

using ClockQuality = HORIX_PTR_ClkQualityObj;
// The accuracy uses kClockAccuracyQuality, where the grandmaster's uses kClockAccuracyGm. They are
// separate code sets, so a change to one does not reach the other.
constexpr FieldInfo kClockQuality[] = {
    Row{"clock_class", "Clock Class :", 1033, "Clock Class", ReadId::ClockQuality, W::None}
        .Integer(0, kU8, Number<&R::clockQuality, &ClockQuality::clockClass>()),
    Row{"clock_accuracy", "Clock Accuracy :", 1034, "Clock Accuracy", ReadId::ClockQuality, W::None}
        .Code(kClockAccuracyQuality, Number<&R::clockQuality, &ClockQuality::clockAccuracy>()),
    Row{"offset_scaled_log_variance", "Offset Scaled Log Variance :", 1035,
        "Offset Scaled Log Variance", ReadId::ClockQuality, W::None}
        .Hex(4, Number<&R::clockQuality, &ClockQuality::offsetScaledLogVariance>()),
};

using EthernetInterface = HORIX_PTR_EthernetItfObj;
using MacAddress = HORIX_PTR_MacAddrObj;
// The Ethernet read, then the MAC address read.
constexpr FieldInfo kEthernet[] = {
    Row{"dhcp_enabled", "DHCP Enabled :", 1036, "DHCP Enabled", ReadId::Ethernet, W::Ethernet}
        .Flag(Number<&R::ethernet, &EthernetInterface::dhcpEnabled>())
        .In(YesNo("DHCP Enabled :", 1056, "Yes")),
    // In the window's order: the MAC address has a read of its own, after the interface's.
    Row{"mac_address", "MAC Address :", 1037, "MAC Address", ReadId::MacAddress, W::MacAddress}
        .Mac(Bytes<&R::macAddress, &MacAddress::mac>())
        .In(Line("MAC Address :", 1062, "11:22:33:aa:bb:cc")),
    Row{"ip_address", "IP Address :", 1038, "IP Address", ReadId::Ethernet, W::Ethernet}
        .Address(Bytes<&R::ethernet, &EthernetInterface::ipAddress>())
        .In(AddressBox("IP Address :", 1059, "0.0.0.0")),
    Row{"netmask", "NetMask Address :", 1039, "NetMask Address", ReadId::Ethernet, W::Ethernet}
        .Address(Bytes<&R::ethernet, &EthernetInterface::netMask>())
        .In(AddressBox("NetMask Address :", 1061, "0.0.0.0")),
    // The grid's trailing comma is part of the row's name.
    Row{"gateway", "Default Gateway :", 1040, "Default Gateway,", ReadId::Ethernet, W::Ethernet}
        .Address(Bytes<&R::ethernet, &EthernetInterface::gateway>())
        .In(AddressBox("Default Gateway :", 1060, "0.0.0.0")),
    Row{"current_ip", "Current IP :", 1082, "Current IP", ReadId::Ethernet, W::None}
        .Address(Bytes<&R::ethernet, &EthernetInterface::currentIp>())
        .In(Carried("0.0.0.0")),
    Row{"current_netmask", "Current NetMask :", 1084, "Current NetMask", ReadId::Ethernet, W::None}
        .Placeholder("---.---.---.---")
        .In(Carried("0.0.0.0")),
    Row{"current_gateway", "Current Gateway :", 1085, "Current Gateway", ReadId::Ethernet, W::None}
        .Placeholder("---.---.---.---")
        .In(Carried("0.0.0.0")),
};

using ModuleInfo = HORIX_PTR_ModuleInfoObj;
using UserDescription = HORIX_PTR_UserDescObj;
// Module information, then the reset cause, then the user description: three reads.
constexpr FieldInfo kModuleInfo[] = {
    Row{"ptp_version", "PTP Version :", 1041, "PTP Version", ReadId::ModuleInfo, W::None}
        .Integer(kI32Min, kI32Max, Number<&R::moduleInfo, &ModuleInfo::ptpVersion>()),
    Row{"software_version", "Software Version :", 1070, "Software Version", ReadId::ModuleInfo, W::None}
        .Integer(kI32Min, kI32Max, Number<&R::moduleInfo, &ModuleInfo::softwareVersion>()),
    Row{"hardware_version", "Hardware Version :", 1071, "Hardware Version", ReadId::ModuleInfo, W::None}
        .Text(1, Bytes<&R::moduleInfo, &ModuleInfo::hardwareVersion>()),
    Row{"software_date", "Software Date :", 1042, "Software Date", ReadId::ModuleInfo, W::None}
        .Text(11, Bytes<&R::moduleInfo, &ModuleInfo::softwareDate>()),
    Row{"software_time", "Software Time :", 1069, "Software Time", ReadId::ModuleInfo, W::None}
        .Text(11, Bytes<&R::moduleInfo, &ModuleInfo::softwareTime>()),
    Row{"reset_cause", "Reset Cause :", 1074, "Reset Cause", ReadId::ResetCause, W::None}
        .Code(kResetCauseSet, Whole<&R::resetCause>()),
    Row{"name", "Name :", 1075, "Name", ReadId::UserDesc, W::UserDesc}
        .Text(15, Bytes<&R::userDesc, &UserDescription::name>())
        .In(Line("Device Name :", 1102, "")),
    Row{"location", "Location :", 1076, "Location", ReadId::UserDesc, W::UserDesc}
        .Text(15, Bytes<&R::userDesc, &UserDescription::location>())
        .In(Line("Device Location :", 1071, "")),
};

using ClockSettings = HORIX_PTR_ClockSettingsObj;
// Both flags belong to the same record and the same write, unlike the two PPS flags, which each
// have their own.
constexpr FieldInfo kClockSettings[] = {
    Row{"clock_running", "Clock Running :", 1043, "Clock Running", ReadId::ClockSettings, W::ClockSettings}
        .Flag(Number<&R::clockSettings, &ClockSettings::clockRunning>())
        .In(YesNo("Clock Running :", 1069, "1")),
    Row{"external_clock", "External Clock :", 1044, "External Clock", ReadId::ClockSettings, W::ClockSettings}
        .Flag(Number<&R::clockSettings, &ClockSettings::externalClock>())
        .In(YesNo("External Clock :", 1068, "2")),
};

using PortSettings = HORIX_PTR_PortSettingsObj;
// The range of a signed 8-bit number. PTP gives these intervals as base-2 logarithms of seconds,
// so negative values are normal: -3 means an eighth of a second, or eight messages a second.
constexpr long long kLogMin = -128, kLogMax = 127;
// Only the four log intervals accept negative numbers; the port number and the timeout run from 0
// to 255. All the rows share one read and one write.
constexpr FieldInfo kPortSettings[] = {
    Row{"port_number", "Port Number :", 1045, "Port Number", ReadId::PortSettings, W::PortSettings}
        .Integer(0, kU8, Number<&R::portSettings, &PortSettings::portNumber>())
        .In(Line("Port Number :", 1070, "1")),
    Row{"announce_receipt_timeout", "Ann Rcpt Timout :", 1046, "Ann Rcpt Timeout",
        ReadId::PortSettings, W::PortSettings}
        .Integer(0, kU8, Number<&R::portSettings, &PortSettings::announceReceiptTimeout>())
        .In(Line("Ann Rcpt Timout :", 1064, "2")),
    Row{"log_announce_interval", "Log Ann Interval :", 1047, "Log Ann Interval",
        ReadId::PortSettings, W::PortSettings}
        .Integer(kLogMin, kLogMax, Number<&R::portSettings, &PortSettings::logAnnounceInterval>())
        .In(Line("Log Ann Interval :", 1065, "3")),
    Row{"log_sync_interval", "Log Sync Interval :", 1048, "Log Sync Interval",
        ReadId::PortSettings, W::PortSettings}
        .Integer(kLogMin, kLogMax, Number<&R::portSettings, &PortSettings::logSyncInterval>())
        .In(Line("Log Sync Interval :", 1066, "4")),
    Row{"log_delay_req_interval", "Log Delay Request Interval :", 1049,
        "Log Delay Request Interval", ReadId::PortSettings, W::PortSettings}
        .Integer(kLogMin, kLogMax, Number<&R::portSettings, &PortSettings::logDelayReqInterval>())
        .In(Line("Log Delay Request Interval :", 1067, "5")),
    // The grid's trailing comma is part of the row's name.
    Row{"log_pdelay_req_interval", "Log Peer Delay Request Interval :", 1050,
        "Log Peer Delay Request Interval,", ReadId::PortSettings, W::PortSettings}
        .Integer(kLogMin, kLogMax, Number<&R::portSettings, &PortSettings::logPdelayReqInterval>())
        .In(Line("Log Peer Delay Request Interval :", 1068, "6")),
    Row{"delay_mechanism", "Delay Mechanism :", 1051, "Delay Mechanism", ReadId::PortSettings,
        W::PortSettings}
        .Code(kDelayMechanismSet, Number<&R::portSettings, &PortSettings::delayMechanism>())
        .In(Choice("Delay Mechanism :", 1071, "Disabled", kDelayOptions, 2)),
};

// The rising edge comes straight from the transport, the enable through its read.
constexpr FieldInfo kPps[] = {
    Row{"pps_rising_edge", "PPS Rising Edge :", 1052, "PPS Rising Edge", ReadId::PpsRisingEdge,
        W::PpsRisingEdge}
        .Flag(Whole<&R::ppsRisingEdge>())
        .In(YesNo("PPS Rising Edge :", 1072, "No")),
    Row{"pps_enable", "PPS Enable :", 1053, "PPS Enable", ReadId::PpsEnable, W::PpsEnable}
        .Flag(Whole<&R::ppsEnable>())
        .In(YesNo("PPS Enable :", 1053, "No")),
};

using TodSettings = HORIX_PTR_TodSettingsObj;
// The timescale's editor offers fewer choices than the module can report: LOCAL is left out of
// kTimeScaleOptions.
constexpr FieldInfo kTod[] = {
    Row{"tod_enable", "TOD Enable :", 1054, "TOD Enable", ReadId::Tod, W::Tod}
        .Flag(Number<&R::tod, &TodSettings::enable>())
        .In(YesNo("TOD Enable :", 1054, "No")),
    Row{"tod_timescale", "TOD TimeScale :", 1068, "TOD Timescale", ReadId::Tod, W::Tod}
        .Code(kTodTimescaleSet, Number<&R::tod, &TodSettings::timescale>())
        .In(Choice("TOD TimeScale :", 1068, "No", kTimeScaleOptions, 0)),
};

using TimeProperties = HORIX_PTR_TimePropObj;
// Shown only, with no editors. The UTC offset is signed and has the range of a 16-bit number,
// -32768 to 32767.
constexpr FieldInfo kTimeProperties[] = {
    Row{"utc_offset", "UTC Offset :", 1055, "UTC Offset", ReadId::TimeProperties, W::None}
        .Integer(-32768, 32767, Number<&R::timeProperties, &TimeProperties::currentUtcOffset>()),
    Row{"utc_offset_valid", "UTC Offset Valid :", 1056, "UTC Offset Valid", ReadId::TimeProperties, W::None}
        .Flag(Number<&R::timeProperties, &TimeProperties::currentUtcOffsetValid>()),
    Row{"forward_leap", "Forward Leap :", 1057, "Forward Leap", ReadId::TimeProperties, W::None}
        .Flag(Number<&R::timeProperties, &TimeProperties::forwardLeap>()),
    Row{"backward_leap", "Backward Leap :", 1058, "Backward Leap", ReadId::TimeProperties, W::None}
        .Flag(Number<&R::timeProperties, &TimeProperties::backwardLeap>()),
    Row{"time_traceable", "Time Traceable :", 1059, "Time Traceable", ReadId::TimeProperties, W::None}
        .Flag(Number<&R::timeProperties, &TimeProperties::timeTraceable>()),
    Row{"freq_traceable", "Freq Traceable :", 1060, "Freq Traceable", ReadId::TimeProperties, W::None}
        .Flag(Number<&R::timeProperties, &TimeProperties::frequencyTraceable>()),
    Row{"ptp_timescale", "PTP TimeScale :", 1061, "PTP Timescale", ReadId::TimeProperties, W::None}
        .Flag(Number<&R::timeProperties, &TimeProperties::ptpTimescale>()),
    Row{"ptp_timesource", "PTP TimeSource :", 1062, "PTP TimeSource", ReadId::TimeProperties, W::None}
        .Code(kTimeSourceSet, Number<&R::timeProperties, &TimeProperties::timeSource>()),
};

using PortState = HORIX_PTR_PortStateObj;
// The number and the enable flag are written together through W::PortState. The state and the link
// come with the same read but are only reported, so their editors carry a text and show no
// control.
constexpr FieldInfo kPortState[] = {
    Row{"number", "Number :", 1063, "Number", ReadId::PortState, W::PortState}
        .Integer(0, kU8, Number<&R::portState, &PortState::portNumber>())
        .In(Line("Number :", 1070, "0")),
    Row{"enable", "Enable :", 1064, "Enable", ReadId::PortState, W::PortState}
        .Flag(Number<&R::portState, &PortState::enable>())
        .In(YesNo("Enable :", 1064, "No")),
    Row{"state", "State :", 1065, "State", ReadId::PortState, W::None}
        .Code(kPortStateSet, Number<&R::portState, &PortState::portState>())
        .In(Carried("")),
    Row{"link", "Link :", 1067, "Link", ReadId::PortState, W::None}
        .Flag(Number<&R::portState, &PortState::link>())
        .In(Carried("")),
};

using ClockProperties = HORIX_PTR_ClockPropObj;
// The offset from the master may be negative. The bounds of the last two rows are the full 64-bit
// range, so the range test refuses nothing that ParseInteger can return in a 64-bit long long.
constexpr FieldInfo kClockProperties[] = {
    Row{"steps_removed", "Steps Removed :", 1077, "Steps Removed", ReadId::ClockProperties, W::None}
        .Integer(0, 65535, Number<&R::clockProperties, &ClockProperties::stepsRemoved>()),
    Row{"offset_from_master", "Offset From Master :", 1079, "Offset From Master",
        ReadId::ClockProperties, W::None}
        .Integer(INT64_MIN, INT64_MAX, Number<&R::clockProperties, &ClockProperties::offsetFromMaster>()),
    Row{"mean_path_delay", "Mean Path Delay :", 1080, "Mean Path Delay", ReadId::ClockProperties, W::None}
        .Integer(INT64_MIN, INT64_MAX, Number<&R::clockProperties, &ClockProperties::meanPathDelay>()),
};

using Id = ReadId;
// ReadGroup performs the reads of a list from left to right. Taken in the order of kGroups, the
// lists together must name each ReadId once and in enum order.
constexpr ReadId kGrandmasterReads[] = {Id::Grandmaster};
constexpr ReadId kParentReads[] = {Id::Parent};
constexpr ReadId kUnitReads[] = {Id::Unit};
constexpr ReadId kClockQualityReads[] = {Id::ClockQuality};
// Two reads fill one table, and the MAC address row stands between rows of the other read. Fields
// are therefore matched by f.read and not by position; if only the MAC read fails, only
// mac_address shows "ERR".
constexpr ReadId kEthernetReads[] = {Id::Ethernet, Id::MacAddress};
// The three reads succeed or fail separately, so a failed user description leaves the versions and
// the reset cause readable.
constexpr ReadId kModuleInfoReads[] = {Id::ModuleInfo, Id::ResetCause, Id::UserDesc};
constexpr ReadId kClockSettingsReads[] = {Id::ClockSettings};
constexpr ReadId kPortSettingsReads[] = {Id::PortSettings};
// Each flag has a read and a write of its own, so one can fail while the other holds a value.
constexpr ReadId kPpsReads[] = {Id::PpsRisingEdge, Id::PpsEnable};
constexpr ReadId kTodReads[] = {Id::Tod};
constexpr ReadId kTimePropertiesReads[] = {Id::TimeProperties};
constexpr ReadId kPortStateReads[] = {Id::PortState};
constexpr ReadId kClockPropertiesReads[] = {Id::ClockProperties};

// A row's position must equal the value of its GroupId, since Group uses the id as the index. A
// new group needs its enum value, its field table, its read list and a row at the matching place.
constexpr GroupInfo kGroups[] = {
    {GroupId::Grandmaster, "grandmaster", "GrandMaster Properties Information", kGrandmaster, kGrandmasterReads},
    {GroupId::Parent, "parent", "Parent Properties Information", kParent, kParentReads},
    {GroupId::Unit, "unit", "Unit Information", kUnit, kUnitReads},
    {GroupId::ClockQuality, "clock_quality", "Clock Quality", kClockQuality, kClockQualityReads},
    {GroupId::Ethernet, "ethernet", "Ethernet Interface", kEthernet, kEthernetReads},
    {GroupId::ModuleInfo, "module_info", "Module Information", kModuleInfo, kModuleInfoReads},
    {GroupId::ClockSettings, "clock_settings", "Clock Settings", kClockSettings, kClockSettingsReads},
    {GroupId::PortSettings, "port_settings", "Port Settings information", kPortSettings, kPortSettingsReads},
    {GroupId::Pps, "pps", "PPS Output", kPps, kPpsReads},
    {GroupId::Tod, "tod", "ToD Output", kTod, kTodReads},
    {GroupId::TimeProperties, "time_properties", "Time Property", kTimeProperties, kTimePropertiesReads},
    {GroupId::PortState, "port_state", "Port State", kPortState, kPortStateReads},
    {GroupId::ClockProperties, "clock_properties", "Clock Properties", kClockProperties, kClockPropertiesReads},
};

// Group(id) indexes the table by the enum; every read belongs to the group that lists it, and
// every field to a read of its own group.
constexpr bool TableFollowsItsEnums() {
    // Catches a group added to the enum without a row here, or the reverse.
    if (std::size(kGroups) != kGroupCount) return false;
    std::size_t readsSeen = 0;
    // Starts at -1 so that the first read listed must have the value 0.
    int lastRead = -1;
    for (std::size_t g = 0; g < std::size(kGroups); ++g) {
        const GroupInfo& group = kGroups[g];
        if (static_cast<std::size_t>(group.id) != g) return false;
        for (ReadId r : group.reads) {
            // Reads are listed once, in enum order: the enum is the wire order of a full refresh.
            if (static_cast<int>(r) != lastRead + 1) return false;
            // Carried across groups, so the numbering runs through the whole table: Grandmaster is
            // 0, Parent 1, Unit 2, ClockQuality 3, and the Ethernet list must go on with 4 and 5.
            lastRead = static_cast<int>(r);
            ++readsSeen;
        }
        for (const FieldInfo& f : group.fields) {
            // ReadGroup performs only the listed reads, so a field with a read from elsewhere
            // would stay "ERR" for good.
            if (std::find(group.reads.begin(), group.reads.end(), f.read) == group.reads.end())
                return false;
            // Both directions are required, even for fields that are only shown.
            const bool number = f.access.get != nullptr && f.access.set != nullptr;
            const bool bytes = f.access.bytes != nullptr;
            // Mirrors the accessors that FieldText and ParseField call for each type without
            // testing them for null. Flag, Integer and Hex fall under default. A new ValueType
            // should be given its case here as well as in those two.
            switch (f.type) {
                case ValueType::Placeholder: if (number || bytes) return false; break;
                case ValueType::Address: case ValueType::Mac: case ValueType::Identity:
                case ValueType::Text: if (!bytes) return false; break;
                case ValueType::Code: if (!number || f.codes == nullptr) return false; break;
                default: if (!number) return false; break;
            }
            // A value someone writes is edited somewhere; a shown control has its label and id.
            const EditorInfo& e = f.editor;
            if (f.write != WriteId::None && e.control == EditorControl::None) return false;
            if (e.control != EditorControl::None && (e.label == nullptr || e.controlId == 0)) return false;
            if (e.control == EditorControl::Choice &&
                (e.options.empty() || e.otherwise < 0 || static_cast<std::size_t>(e.otherwise) >= e.options.size()))
                return false;
        }
    }
    // The order test alone would miss reads at the end of the enum that no group lists; the count
    // finds them.
    return readsSeen == kReadCount;
}
static_assert(TableFollowsItsEnums(),
              "group table out of step with GroupId, ReadId, field types or editor controls");

// Only for types with a bytes accessor: Address, Mac, Identity and Text. For other fields the
// pointer is null.
std::span<unsigned char> BytesOf(const FieldInfo& f, const ModuleRecords& r) {
    // The accessor only hands out a view; nothing is written through it here.
    return f.access.bytes(const_cast<ModuleRecords&>(r));
}

}  // namespace

// The table is static, so the span, and the pointers and references the lookups below return, stay
// valid for the whole run.
std::span<const GroupInfo> AllGroups() { return kGroups; }

// Compares the short key, such as "clock_quality", exactly and with case; the title is not
// searched. Null means there is no such group.
const GroupInfo* FindGroup(std::string_view key) {
    auto it = std::find_if(std::begin(kGroups), std::end(kGroups),
                           [key](const GroupInfo& g) { return key == g.key; });
    return it == std::end(kGroups) ? nullptr : &*it;
}

// There is no bounds check, so the id must be a real GroupId. The compile-time check guarantees
// that the row at that index is the right one.
const GroupInfo& Group(GroupId id) { return kGroups[static_cast<std::size_t>(id)]; }

// The group has to be chosen first, because keys repeat: "identity" exists in grandmaster, parent
// and unit. Returns null when the group has no such key.
const FieldInfo* FindField(const GroupInfo& group, std::string_view key) {
    for (const FieldInfo& f : group.fields)
        if (key == f.key) return &f;
    return nullptr;
}

// Each read stands in exactly one list, so the first hit is the only one: MacAddress, for example,
// leads to the ethernet group.
const GroupInfo& GroupOfRead(ReadId read) {
    for (const GroupInfo& g : kGroups)
        if (std::find(g.reads.begin(), g.reads.end(), read) != g.reads.end()) return g;
    return kGroups[0];  // unreachable: the static_assert above sees every read listed
}

namespace {

// Digits with maybe a sign and blanks around them: a decimal number, whether or not it fits.
bool DecimalDigits(std::string_view text) {
    // std::isspace is undefined for negative values other than EOF, so the character is made
    // unsigned first.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // Takes off one sign at most: " +7 " passes, while "--5" leaves "-5" and fails.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    // The test for empty text is needed because all_of is true for an empty range; without it a
    // lone "-" would count as a number.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// A result of 0 can also mean that the field has no number, as with addresses, texts and
// placeholders. Check the type where the difference matters.
long long FieldNumber(const FieldInfo& f, const ModuleRecords& r) {
    return f.access.get ? f.access.get(r) : 0;
}

std::string FieldText(const FieldInfo& f, const ModuleRecords& r) {
    // The type alone decides which accessor is used, and the static_assert above has made sure
    // that it is there. Nothing here knows whether the record was read successfully; NoteRead puts
    // "ERR" in place of this text when it was not.
    switch (f.type) {
        case ValueType::Flag: return FlagText(static_cast<int>(FieldNumber(f, r)));
        case ValueType::Integer: return IntText(FieldNumber(f, r));
        case ValueType::Hex: return HexText(static_cast<unsigned>(FieldNumber(f, r)), f.hexDigits);
        case ValueType::Code: return CodeToText(*f.codes, static_cast<int>(FieldNumber(f, r)));
        case ValueType::Address: return AddressText(BytesOf(f, r).data());
        case ValueType::Mac: return MacText(BytesOf(f, r).data());
        case ValueType::Identity: return IdentityText(BytesOf(f, r).data());
        case ValueType::Text: {
            // The view's length is the member's full size, which tells FieldString how many bytes
            // there are.
            const auto bytes = BytesOf(f, r);
            return ValidUtf8(FieldString(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        case ValueType::Placeholder: return f.placeholder;
    }
    return {};
}

std::optional<std::string> ParseField(const FieldInfo& f, std::string_view text,
                                      ModuleRecords& r, LongText longText) {
    // Returns nothing on success and otherwise a message without the field's name, worded to
    // follow it. f.write is not looked at, so whether a field may be written is for the caller to
    // decide.
    switch (f.type) {
        case ValueType::Flag: {
            const auto v = ParseFlag(text);
            if (!v) return "must be yes or no (also true/false, on/off, 1/0)";
            // Goes through the field's own setter, which may turn the value round, as kSlaveOnly
            // does.
            f.access.set(r, *v ? 1 : 0);
            return std::nullopt;
        }
        case ValueType::Integer:
        case ValueType::Hex: {
            // Empty both for text that is no decimal number and for one that does not fit.
            // DecimalDigits tells the two apart below.
            const auto v = ParseInteger(text);
            const std::string range = std::to_string(f.min) + ".." + std::to_string(f.max);
            // "0x10" or "4x" is a mistake of form, not a number too large.
            if (!v && !DecimalDigits(text)) return "is not a decimal number; it must be " + range;
            // With bounds 0..255, "300" and a number of thirty digits both give "must be 0..255",
            // while "0x10" has already been told that it is not decimal.
            if (!v || *v < f.min || *v > f.max) return "must be " + range;
            f.access.set(r, *v);
            return std::nullopt;
        }
        case ValueType::Code: {
            const auto v = ParseCode(*f.codes, text);
            // The message lists the words of the field's own code set, so it follows the set when
            // that changes.
            if (!v) return "must be one of " + CodeWords(*f.codes);
            f.access.set(r, *v);
            return std::nullopt;
        }
        case ValueType::Address: {
            // The parser is given the record's own bytes, so no separate store follows on success.
            if (!ParseAddress(text, f.access.bytes(r).data()))
                return "must be four numbers 0..255 joined by dots";
            return std::nullopt;
        }
        case ValueType::Mac:
        case ValueType::Identity: {
            // A MAC address has six bytes and a clock identity eight; the member behind the field
            // must have room for that many.
            const std::size_t count = f.type == ValueType::Mac ? 6 : 8;
            if (!ParseHexBytes(text, ':', count, f.access.bytes(r).data()))
                return f.type == ValueType::Mac ? "must be six hexadecimal bytes joined by colons"
                                                : "must be eight hexadecimal bytes joined by colons";
            return std::nullopt;
        }
        case ValueType::Text: {
            // Stored as typed, so it must be what it is shown as: bytes that are not UTF-8 would
            // come back as U+FFFD, and whatever follows a NUL would be stored but never shown.
            if (ValidUtf8(text) != text || text.find('\0') != std::string_view::npos)
                return "must be UTF-8 text without NUL characters";
            // The limit counts bytes, not characters. A name of capacity 15 holds fifteen ASCII
            // letters but only seven that take two bytes each in UTF-8.
            if (longText == LongText::Refuse && text.size() > f.capacity)
                return "must be at most " + std::to_string(f.capacity) + " bytes (" +
                       std::to_string(text.size()) + " given)";
            const auto bytes = f.access.bytes(r);
            // One byte more than the capacity is asked for to make room for the NUL, so capacity
            // 15 gives 16. The smaller of this and the member's size is used, which keeps the
            // limit inside the record.
            CopyText(reinterpret_cast<char*>(bytes.data()), std::min(bytes.size(), f.capacity + 1), text);
            return std::nullopt;
        }
        case ValueType::Placeholder: return "cannot be written";
    }
    // Reached only with a type value that has no case above; the record is left as it was.
    return "cannot be written";
}

}  // namespace lumetra
