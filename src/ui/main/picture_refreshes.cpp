// SPDX-License-Identifier: MIT
// The refresh pictures in the corners of the main window's groups.
#include "picture_refreshes.h"

namespace lumetra::ui {

namespace {

constexpr PictureRefresh kPictures[] = {
    {1086, GroupId::Grandmaster},   {1087, GroupId::Parent},        {1088, GroupId::ClockQuality},
    {1089, GroupId::TimeProperties}, {1090, GroupId::Unit},         {1091, GroupId::ClockSettings},
    {1092, GroupId::PortSettings},  {1093, GroupId::Ethernet},      {1094, GroupId::PortState},
    {1095, GroupId::Pps},           {1096, GroupId::Tod},           {1097, GroupId::ModuleInfo},
    {1098, GroupId::ClockProperties},
};

}  // namespace

std::span<const PictureRefresh> PictureRefreshes() { return kPictures; }

}  // namespace lumetra::ui
