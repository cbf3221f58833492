// The ten settings editors as data: captions, labels, control ids and slot kinds.
#include "editor_form.h"

namespace lumetra::ui {

namespace {

using K = SlotKind;

constexpr const char* kYesNo[] = {"Yes", "No"};
constexpr const char* kDelayMechanisms[] = {"E2E", "P2P", "Disabled"};
constexpr const char* kTimeScales[] = {"UTC", "TAI", "GPS"};

// Only the exact option text selects it; anything else falls back: "No", "Disabled", "UTC".
constexpr SelectorRule kYesNoRule{kYesNo, 1};
constexpr SelectorRule kDelayRule{kDelayMechanisms, 2};
constexpr SelectorRule kTimeScaleRule{kTimeScales, 0};

constexpr EditorSlot kUnitInfo[] = {
    {"Identity :", 1063, K::Text, "identity"},       {"One Step Mode :", 1067, K::YesNo, "one_step_mode"},
    {"Slave Only :", 1057, K::YesNo, "slave_only"},    {"Unicast :", 1058, K::YesNo, "unicast"},
    {"Domain Number :", 1064, K::Text, "domain_number"},  {"Priority 1 :", 1065, K::Text, "priority1"},
    {"Priority 2 :", 1066, K::Text, "priority2"},
};
constexpr EditorSlot kClockSettings[] = {
    {"Clock Running :", 1069, K::YesNo, "clock_running"},
    {"External Clock :", 1068, K::YesNo, "external_clock"},
};
constexpr EditorSlot kEthItf[] = {
    {"DHCP Enabled :", 1056, K::YesNo, "dhcp_enabled"},      {"IP Address :", 1059, K::Address, "ip_address"},
    {"NetMask Address :", 1061, K::Address, "netmask"}, {"Default Gateway :", 1060, K::Address, "gateway"},
    {nullptr, 0, K::NotShown, "current_ip"},               {nullptr, 0, K::NotShown, "current_netmask"},
    {nullptr, 0, K::NotShown, "current_gateway"},
};
constexpr EditorSlot kPortSettings[] = {
    {"Port Number :", 1070, K::Text, "port_number"},
    {"Ann Rcpt Timout :", 1064, K::Text, "announce_receipt_timeout"},
    {"Log Ann Interval :", 1065, K::Text, "log_announce_interval"},
    {"Log Sync Interval :", 1066, K::Text, "log_sync_interval"},
    {"Log Delay Request Interval :", 1067, K::Text, "log_delay_req_interval"},
    {"Log Peer Delay Request Interval :", 1068, K::Text, "log_pdelay_req_interval"},
    {"Delay Mechanism :", 1071, K::DelayMechanism, "delay_mechanism"},
};
constexpr EditorSlot kPpsRising[] = {{"PPS Rising Edge :", 1072, K::YesNo, "pps_rising_edge"}};
constexpr EditorSlot kPpsEnable[] = {{"PPS Enable :", 1053, K::YesNo, "pps_enable"}};
constexpr EditorSlot kTodOutput[] = {
    {"TOD Enable :", 1054, K::YesNo, "tod_enable"},
    {"TOD TimeScale :", 1068, K::TimeScale, "tod_timescale"},
};
constexpr EditorSlot kPortState[] = {
    {"Number :", 1070, K::Text, "number"},
    {"Enable :", 1064, K::YesNo, "enable"},
    {nullptr, 0, K::NotShown, "state"},
    {nullptr, 0, K::NotShown, "link"},
};
constexpr EditorSlot kUserDesc[] = {
    {"Device Name :", 1102, K::LongText, "name"},
    {"Device Location :", 1071, K::LongText, "location"},
};
constexpr EditorSlot kEthMac[] = {
    {"MAC Address :", 1062, K::Text, "mac_address"},
    {"Password :", 1063, K::Password, nullptr},
};

}  // namespace

namespace {

// What each kind of slot is: a selector with its rule, a text field with its limit, or neither.
struct KindInfo {
    SlotKind kind;
    const SelectorRule* selector;
    int textLimit;
};

constexpr KindInfo kKinds[] = {
    {K::Text, nullptr, 199},          {K::LongText, nullptr, 254},
    {K::Password, nullptr, 11},       {K::YesNo, &kYesNoRule, 0},
    {K::DelayMechanism, &kDelayRule, 0}, {K::TimeScale, &kTimeScaleRule, 0},
    {K::Address, nullptr, 0},         {K::NotShown, nullptr, 0},
};

const KindInfo* InfoOf(SlotKind kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

}  // namespace

const SelectorRule* SelectorOf(SlotKind kind) {
    const KindInfo* k = InfoOf(kind);
    return k ? k->selector : nullptr;
}

int TextLimitOf(SlotKind kind) {
    const KindInfo* k = InfoOf(kind);
    return k ? k->textLimit : 0;
}

const EditorForm kUnitInfoForm{"UnitEditor", 132, "Unit Settings", kUnitInfo};
const EditorForm kClockSettingsForm{"ClockSettingsEditor", 133, "Clock Settings", kClockSettings};
const EditorForm kEthItfForm{"EthernetEditor", 134, "Ethernet Interface Settings", kEthItf};
const EditorForm kPortSettingsForm{"PortSettingsEditor", 135, "Port Settings", kPortSettings};
const EditorForm kPpsRisingForm{"PpsRisingEdgeEditor", 136, "PPS Rising", kPpsRising};
const EditorForm kPpsEnableForm{"PpsEnableEditor", 137, "PPS Enable", kPpsEnable};
const EditorForm kTodOutputForm{"TodOutputEditor", 138, "TOD Output", kTodOutput};
const EditorForm kPortStateForm{"PortStateEditor", 141, "Port State", kPortState};
const EditorForm kUserDescForm{"UserDescriptionEditor", 145, "User Description", kUserDesc};
const EditorForm kEthMacForm{"MacAddressEditor", 146, "Dialog", kEthMac};

}  // namespace lumetra::ui
