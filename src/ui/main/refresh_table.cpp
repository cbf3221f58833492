// Refresh table: each group refresh as a list of facade reads over the group's field table.
#include "refresh_table.h"

namespace lumetra::ui {

namespace {

// Single-text reads delivered as a list of one, so that every read has the same shape.
template <bool (*Read)(const ModuleTarget&, std::string&)>
bool ReadOne(const ModuleTarget& t, Texts& out) {
    std::string text;
    if (!Read(t, text)) return false;
    out = {std::move(text)};
    return true;
}

constexpr RefreshRead kGrandmaster[] = {{ReadGmTexts, GroupId::Grandmaster, 0, 6}};
constexpr RefreshRead kParent[] = {{ReadParentTexts, GroupId::Parent, 0, 5}};
constexpr RefreshRead kUnit[] = {{ReadUnitTexts, GroupId::Unit, 0, 7}};
constexpr RefreshRead kClockQuality[] = {{ReadClockQualityTexts, GroupId::ClockQuality, 0, 3}};
constexpr RefreshRead kEthernet[] = {{ReadEthernetTexts, GroupId::Ethernet, 0, 7}};
constexpr RefreshRead kMacAddress[] = {{ReadOne<ReadMacAddrText>, GroupId::Ethernet, 7, 1}};
// Three independent reads: one failing leaves the others' fields alone.
constexpr RefreshRead kModuleInfo[] = {
    {ReadModuleInfoTexts, GroupId::ModuleInfo, 0, 5},
    {ReadOne<ReadResetCauseText>, GroupId::ModuleInfo, 5, 1},
    {ReadUserDescTexts, GroupId::ModuleInfo, 6, 2},
};
constexpr RefreshRead kClockSettings[] = {{ReadClockSettingsTexts, GroupId::ClockSettings, 0, 2}};
constexpr RefreshRead kPortSettings[] = {{ReadPortSettingsTexts, GroupId::PortSettings, 0, 7}};
// The rising edge comes from the transport directly, the enable through its facade read.
constexpr RefreshRead kPps[] = {
    {ReadOne<ReadPpsRisingText>, GroupId::Pps, 0, 1},
    {ReadOne<ReadPpsEnableText>, GroupId::Pps, 1, 1},
};
constexpr RefreshRead kTod[] = {{ReadTodTexts, GroupId::Tod, 0, 2}};
constexpr RefreshRead kTimeProperties[] = {{ReadTimePropTexts, GroupId::TimeProperties, 0, 8}};
constexpr RefreshRead kPortState[] = {{ReadPortStateTexts, GroupId::PortState, 0, 4}};
// Only the serial module answers this read; in board mode it fails and shows "ERR".
constexpr RefreshRead kClockProperties[] = {
    {ReadClockPropertiesTexts, GroupId::ClockProperties, 0, 3}};

constexpr RefreshInfo kOrder[] = {
    {RefreshOp::Grandmaster, "RefreshGrandmaster", kGrandmaster},
    {RefreshOp::Parent, "RefreshParent", kParent},
    {RefreshOp::Unit, "RefreshUnit", kUnit},
    {RefreshOp::ClockQuality, "RefreshClockQuality", kClockQuality},
    {RefreshOp::Ethernet, "RefreshEthernet", kEthernet},
    {RefreshOp::MacAddress, "RefreshMacAddress", kMacAddress},
    {RefreshOp::ModuleInfo, "RefreshModuleInfo", kModuleInfo},
    {RefreshOp::ClockSettings, "RefreshClockSettings", kClockSettings},
    {RefreshOp::PortSettings, "RefreshPortSettings", kPortSettings},
    {RefreshOp::Pps, "RefreshPps", kPps},
    {RefreshOp::Tod, "RefreshTod", kTod},
    {RefreshOp::TimeProperties, "RefreshTimeProperties", kTimeProperties},
    {RefreshOp::PortState, "RefreshPortState", kPortState},
    {RefreshOp::ClockProperties, "RefreshClockProperties", kClockProperties},
};

constexpr PictureRefresh kPictures[] = {
    {1086, {RefreshOp::Grandmaster}, 1},
    {1087, {RefreshOp::Parent}, 1},
    {1088, {RefreshOp::ClockQuality}, 1},
    {1089, {RefreshOp::TimeProperties}, 1},
    {1090, {RefreshOp::Unit}, 1},
    {1091, {RefreshOp::ClockSettings}, 1},
    {1092, {RefreshOp::PortSettings}, 1},
    {1093, {RefreshOp::Ethernet, RefreshOp::MacAddress}, 2},
    {1094, {RefreshOp::PortState}, 1},
    {1095, {RefreshOp::Pps}, 1},
    {1096, {RefreshOp::Tod}, 1},
    {1097, {RefreshOp::ModuleInfo}, 1},
    {1098, {RefreshOp::ClockProperties}, 1},
};

}  // namespace

std::span<const RefreshInfo> RefreshOrder() { return kOrder; }

const RefreshInfo& Refresh(RefreshOp op) { return kOrder[static_cast<int>(op)]; }

std::span<const PictureRefresh> PictureRefreshes() { return kPictures; }

}  // namespace lumetra::ui
