// SPDX-License-Identifier: MIT
// The refresh pictures in the corners of the main window's groups.
#include "picture_refreshes.h"

#include "control_ids.h"

namespace lumetra::ui {

namespace {

using namespace main_controls;

constexpr PictureRefresh kPictures[] = {
    {kGrandmasterPicture, GroupId::Grandmaster},
    {kParentPicture, GroupId::Parent},
    {kClockQualityPicture, GroupId::ClockQuality},
    {kTimePropertiesPicture, GroupId::TimeProperties},
    {kUnitPicture, GroupId::Unit},
    {kClockSettingsPicture, GroupId::ClockSettings},
    {kPortSettingsPicture, GroupId::PortSettings},
    {kEthernetPicture, GroupId::Ethernet},
    {kPortStatePicture, GroupId::PortState},
    {kPpsPicture, GroupId::Pps},
    {kTodPicture, GroupId::Tod},
    {kModuleInfoPicture, GroupId::ModuleInfo},
    {kClockPropertiesPicture, GroupId::ClockProperties},
};

}  // namespace

std::span<const PictureRefresh> PictureRefreshes() { return kPictures; }

}  // namespace lumetra::ui
