// Table of the module value groups, their fields, labels and control ids.
#include "module_groups.h"

#include <algorithm>

namespace lumetra {
namespace {

// Holds the fixed tables that say which values each group shows: one FieldInfo array per group,
// tied together by kGroups. A group's span takes its length from its array, so a row added there
// shows up in the group without a count to adjust. Callers walk the groups with AllGroups, or look
// one up by key with FindGroup or by id with Group. The tables are constant and live for the whole
// run, so returned spans, pointers and references stay valid.
constexpr FieldInfo kGrandmaster[] = {
    {"identity", "Identity :", 1015},
    {"clock_class", "Clock Class :", 1016},
    {"clock_accuracy", "Clock Accuracy :", 1017},
    {"offset_scaled_log_variance", "Offset Scaled Log Variance :", 1018},
    {"priority1", "Priority 1 :", 1019},
    {"priority2", "Priority 2 :", 1020},
};
// Keys such as `identity` and `port_number` return in other groups, so a field key is unique only
// within its group and needs the group key beside it.
constexpr FieldInfo kParent[] = {
    {"identity", "Identity :", 1021},
    {"port_number", "Port Number :", 1022},
    {"stats_calculated", "Stats Calculated :", 1023},
    {"observed_oslv", "Observed OSLV :", 1024},
    {"observed_cpcr", "Observed CPCR :", 1025},
};
constexpr FieldInfo kUnit[] = {
    {"identity", "Identity :", 1026},
    {"one_step_mode", "One Step Mode :", 1027},
    {"slave_only", "Slave Only :", 1028},
    {"unicast", "Unicast :", 1029},
    {"domain_number", "Domain Number :", 1030},
    {"priority1", "Priority 1 :", 1031},
    {"priority2", "Priority 2 :", 1032},
};
constexpr FieldInfo kClockQuality[] = {
    {"clock_class", "Clock Class :", 1033},
    {"clock_accuracy", "Clock Accuracy :", 1034},
    {"offset_scaled_log_variance", "Offset Scaled Log Variance :", 1035},
};
// Ethernet read first, then the MAC address read.
constexpr FieldInfo kEthernet[] = {
    {"dhcp_enabled", "DHCP Enabled :", 1036},
    {"ip_address", "IP Address :", 1038},
    {"netmask", "NetMask Address :", 1039},
    {"gateway", "Default Gateway :", 1040},
    {"current_ip", "Current IP :", 1082},
    {"current_netmask", "Current NetMask :", 1084},
    {"current_gateway", "Current Gateway :", 1085},
    {"mac_address", "MAC Address :", 1037},
};
// Module information, then the reset cause, then the user description: three reads.
constexpr FieldInfo kModuleInfo[] = {
    {"ptp_version", "PTP Version :", 1041},
    {"software_version", "Software Version :", 1070},
    {"hardware_version", "Hardware Version :", 1071},
    {"software_date", "Software Date :", 1042},
    {"software_time", "Software Time :", 1069},
    {"reset_cause", "Reset Cause :", 1074},
    {"name", "Name :", 1075},
    {"location", "Location :", 1076},
};
constexpr FieldInfo kClockSettings[] = {
    {"clock_running", "Clock Running :", 1043},
    {"external_clock", "External Clock :", 1044},
};
constexpr FieldInfo kPortSettings[] = {
    {"port_number", "Port Number :", 1045},
    {"announce_receipt_timeout", "Ann Rcpt Timout :", 1046},
    {"log_announce_interval", "Log Ann Interval :", 1047},
    {"log_sync_interval", "Log Sync Interval :", 1048},
    {"log_delay_req_interval", "Log Delay Request Interval :", 1049},
    {"log_pdelay_req_interval", "Log Peer Delay Request Interval :", 1050},
    {"delay_mechanism", "Delay Mechanism :", 1051},
};
// The rising edge comes straight from the transport, the enable through its read.
constexpr FieldInfo kPps[] = {
    {"pps_rising_edge", "PPS Rising Edge :", 1052},
    {"pps_enable", "PPS Enable :", 1053},
};
// Control ids do not follow the row order (1054, then 1068), so an id cannot be worked out from a
// position.
constexpr FieldInfo kTod[] = {
    {"tod_enable", "TOD Enable :", 1054},
    {"tod_timescale", "TOD TimeScale :", 1068},
};
constexpr FieldInfo kTimeProperties[] = {
    {"utc_offset", "UTC Offset :", 1055},
    {"utc_offset_valid", "UTC Offset Valid :", 1056},
    {"forward_leap", "Forward Leap :", 1057},
    {"backward_leap", "Backward Leap :", 1058},
    {"time_traceable", "Time Traceable :", 1059},
    {"freq_traceable", "Freq Traceable :", 1060},
    {"ptp_timescale", "PTP TimeScale :", 1061},
    {"ptp_timesource", "PTP TimeSource :", 1062},
};
// Of these four, only the number and the enable can be written: WritePortState sends the other two
// as 0.
constexpr FieldInfo kPortState[] = {
    {"number", "Number :", 1063},
    {"enable", "Enable :", 1064},
    {"state", "State :", 1065},
    {"link", "Link :", 1067},
};
// Filled by a read that only a serial target answers; with a board target ReadRecords returns
// false for it.
constexpr FieldInfo kClockProperties[] = {
    {"steps_removed", "Steps Removed :", 1077},
    {"offset_from_master", "Offset From Master :", 1079},
    {"mean_path_delay", "Mean Path Delay :", 1080},
};

// The rows must stand in the order of GroupId because Group uses the id as an index: GroupId::Unit
// is 2 and has to be the third row. A new group goes to the same place in both lists.
constexpr GroupInfo kGroups[] = {
    {GroupId::Grandmaster, "grandmaster", "GrandMaster Properties Information", kGrandmaster},
    {GroupId::Parent, "parent", "Parent Properties Information", kParent},
    {GroupId::Unit, "unit", "Unit Information", kUnit},
    {GroupId::ClockQuality, "clock_quality", "Clock Quality", kClockQuality},
    {GroupId::Ethernet, "ethernet", "Ethernet Interface", kEthernet},
    {GroupId::ModuleInfo, "module_info", "Module Information", kModuleInfo},
    {GroupId::ClockSettings, "clock_settings", "Clock Settings", kClockSettings},
    {GroupId::PortSettings, "port_settings", "Port Settings information", kPortSettings},
    {GroupId::Pps, "pps", "PPS Output", kPps},
    {GroupId::Tod, "tod", "ToD Output", kTod},
    {GroupId::TimeProperties, "time_properties", "Time Property", kTimeProperties},
    {GroupId::PortState, "port_state", "Port State", kPortState},
    {GroupId::ClockProperties, "clock_properties", "Clock Properties", kClockProperties},
};

}  // namespace

std::span<const GroupInfo> AllGroups() { return kGroups; }

// Compares the whole key by content, case included. An unknown or empty key gives nullptr, so the
// result has to be tested before use.
const GroupInfo* FindGroup(std::string_view key) {
    auto it = std::find_if(std::begin(kGroups), std::end(kGroups),
                           [key](const GroupInfo& g) { return key == g.key; });
    return it == std::end(kGroups) ? nullptr : &*it;
}

// Indexes directly, so `id` must be one of the enumerators; for a group named by a text, go
// through FindGroup.
const GroupInfo& Group(GroupId id) { return kGroups[static_cast<int>(id)]; }

}  // namespace lumetra
