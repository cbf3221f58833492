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
    {"Identity :", 1063, K::Text},       {"One Step Mode :", 1067, K::YesNo},
    {"Slave Only :", 1057, K::YesNo},    {"Unicast :", 1058, K::YesNo},
    {"Domain Number :", 1064, K::Text},  {"Priority 1 :", 1065, K::Text},
    {"Priority 2 :", 1066, K::Text},
};
constexpr EditorSlot kClockSettings[] = {
    {"Clock Running :", 1069, K::YesNo},
    {"External Clock :", 1068, K::YesNo},
};
constexpr EditorSlot kEthItf[] = {
    {"DHCP Enabled :", 1056, K::YesNo},      {"IP Address :", 1059, K::Address},
    {"NetMask Address :", 1061, K::Address}, {"Default Gateway :", 1060, K::Address},
    {nullptr, 0, K::NotShown},               {nullptr, 0, K::NotShown},
    {nullptr, 0, K::NotShown},
};
constexpr EditorSlot kPortSettings[] = {
    {"Port Number :", 1070, K::Text},
    {"Ann Rcpt Timout :", 1064, K::Text},
    {"Log Ann Interval :", 1065, K::Text},
    {"Log Sync Interval :", 1066, K::Text},
    {"Log Delay Request Interval :", 1067, K::Text},
    {"Log Peer Delay Request Interval :", 1068, K::Text},
    {"Delay Mechanism :", 1071, K::DelayMechanism},
};
constexpr EditorSlot kPpsRising[] = {{"PPS Rising Edge :", 1072, K::YesNo}};
constexpr EditorSlot kPpsEnable[] = {{"PPS Enable :", 1053, K::YesNo}};
constexpr EditorSlot kTodOutput[] = {
    {"TOD Enable :", 1054, K::YesNo},
    {"TOD TimeScale :", 1068, K::TimeScale},
};
constexpr EditorSlot kPortState[] = {
    {"Number :", 1070, K::Text},
    {"Enable :", 1064, K::YesNo},
    {nullptr, 0, K::NotShown},
    {nullptr, 0, K::NotShown},
};
constexpr EditorSlot kUserDesc[] = {
    {"Device Name :", 1102, K::LongText},
    {"Device Location :", 1071, K::LongText},
};
constexpr EditorSlot kEthMac[] = {
    {"MAC Address :", 1062, K::Text},
    {"Password :", 1063, K::Password},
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

const EditorForm kUnitInfoForm{"CUnitInfoDlg", 132, "Unit Settings", kUnitInfo};
const EditorForm kClockSettingsForm{"CClockSettingsDlg", 133, "Clock Settings", kClockSettings};
const EditorForm kEthItfForm{"CEthItfDlg", 134, "Ethernet Interface Settings", kEthItf};
const EditorForm kPortSettingsForm{"CPortSettingsDlg", 135, "Port Settings", kPortSettings};
const EditorForm kPpsRisingForm{"CPPSRisingDlg", 136, "PPS Rising", kPpsRising};
const EditorForm kPpsEnableForm{"CPPSEnableDlg", 137, "PPS Enable", kPpsEnable};
const EditorForm kTodOutputForm{"CTODOutputDlg", 138, "TOD Output", kTodOutput};
const EditorForm kPortStateForm{"CPortStateDlg", 141, "Port State", kPortState};
const EditorForm kUserDescForm{"CUserDescDlg", 145, "User Description", kUserDesc};
const EditorForm kEthMacForm{"CEthMacDlg", 146, "Dialog", kEthMac};

}  // namespace lumetra::ui
