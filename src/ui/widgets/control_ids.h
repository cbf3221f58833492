// SPDX-License-Identifier: MIT
// The control ids of the program's windows, by name. Each window numbers its own controls, so
// the same number can stand for different controls in different windows. The value fields of
// the main window and the text slots of the settings editors take theirs from the group
// description (module_groups.cpp), next to the field they show.
#pragma once

namespace lumetra::ui {

// The buttons that end a dialog, the same in every dialog.
namespace dialog_controls {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
}  // namespace dialog_controls

// "PTP Module Information", the main window.
namespace main_controls {
// Commands.
inline constexpr int kResetCold = 1003;
inline constexpr int kResetHot = 1011;
inline constexpr int kResetFactory = 1012;
inline constexpr int kSaveToRom = 1006;
inline constexpr int kReinit = 1073;
inline constexpr int kAckPortState = 1083;
inline constexpr int kSingleRefresh = 1013;
inline constexpr int kAutoRefresh = 1014;  // the check box
// The settings editors' buttons.
inline constexpr int kModifyEthernet = 1004;
inline constexpr int kModifyPortSettings = 1005;
inline constexpr int kModifyClockSettings = 1007;
inline constexpr int kModifyPpsRisingEdge = 1008;  // beside the value
inline constexpr int kModifyPpsEnable = 1009;      // beside the value
inline constexpr int kModifyUnit = 1010;
inline constexpr int kModifyTod = 1066;
inline constexpr int kModifyPortState = 1072;
inline constexpr int kModifyUserDescription = 1078;  // "Modify Module Information"
inline constexpr int kModifyMac = 1081;
// The refresh pictures, one per group box.
inline constexpr int kGrandmasterPicture = 1086;
inline constexpr int kParentPicture = 1087;
inline constexpr int kClockQualityPicture = 1088;
inline constexpr int kTimePropertiesPicture = 1089;
inline constexpr int kUnitPicture = 1090;
inline constexpr int kClockSettingsPicture = 1091;
inline constexpr int kPortSettingsPicture = 1092;
inline constexpr int kEthernetPicture = 1093;
inline constexpr int kPortStatePicture = 1094;
inline constexpr int kPpsPicture = 1095;
inline constexpr int kTodPicture = 1096;
inline constexpr int kModuleInfoPicture = 1097;
inline constexpr int kClockPropertiesPicture = 1098;
// The labels of the rows that are shown or hidden on their own.
inline constexpr int kClockRunningLabel = 1105;
inline constexpr int kExternalClockLabel = 1106;
inline constexpr int kPpsRisingEdgeLabel = 1107;
inline constexpr int kPpsEnableLabel = 1108;
inline constexpr int kTodEnableLabel = 1109;
inline constexpr int kTodTimescaleLabel = 1110;
// The group boxes that are hidden as a whole.
inline constexpr int kClockSettingsBox = 1111;
inline constexpr int kPpsBox = 1112;
inline constexpr int kTodBox = 1113;
inline constexpr int kGrid = 1114;  // the property grid
// The value fields of those rows; these few are named here as well, checked against the group
// description by a test.
inline constexpr int kClockRunningValue = 1043;
inline constexpr int kExternalClockValue = 1044;
inline constexpr int kPpsRisingEdgeValue = 1052;
inline constexpr int kPpsEnableValue = 1053;
inline constexpr int kTodEnableValue = 1054;
inline constexpr int kTodTimescaleValue = 1068;
}  // namespace main_controls

// The board viewer.
namespace viewer_controls {
inline constexpr int kFirmwareVersion = 1073;
inline constexpr int kFpgaVersion = 1074;
inline constexpr int kYear = 1075;
inline constexpr int kDayOfYear = 1076;
inline constexpr int kTime = 1077;
inline constexpr int kMillisecond = 1078;
inline constexpr int kMicrosecond = 1079;
inline constexpr int kTimeScale = 1080;
inline constexpr int kTimeReference = 1082;
inline constexpr int kPpsReference = 1083;
inline constexpr int kSynchronized = 1086;
inline constexpr int kHoldover = 1087;
inline constexpr int kFreeRun = 1088;
inline constexpr int kPtpMode = 1092;
inline constexpr int kEventList = 1091;
inline constexpr int kUpdate = 1084;       // "Update Horix"
inline constexpr int kReset = 1085;        // "Reset Horix"
inline constexpr int kSaveLog = 1089;
inline constexpr int kRefSettings = 1090;
}  // namespace viewer_controls

// The image update window.
namespace update_controls {
inline constexpr int kStateBar = 1074;
inline constexpr int kPercentBar = 1075;
inline constexpr int kStatusText = 1085;  // "Update Status :"
inline constexpr int kImageText = 1086;   // "Update Image :"
}  // namespace update_controls

// The reference settings dialog.
namespace reference_controls {
inline constexpr int kList = 1092;
inline constexpr int kTime = 1093;      // "Ref. Time :"
inline constexpr int kPps = 1094;       // "Ref. PPS :"
inline constexpr int kPriority = 1095;  // "Priority :"
inline constexpr int kAdd = 1096;
inline constexpr int kRemove = 1097;
}  // namespace reference_controls

// The connection choice at start.
namespace choice_controls {
inline constexpr int kBoardOption = 1098;
inline constexpr int kDeviceEdit = 1055;
inline constexpr int kInstanceEdit = 1056;
inline constexpr int kBoardEdit = 1057;
inline constexpr int kSerialOption = 1099;
inline constexpr int kPortLabel = 1103;
inline constexpr int kPortList = 1058;
inline constexpr int kRelease = 1089;  // the program's version
// Another host's module, through its lumetrad over ssh.
inline constexpr int kHostOption = 1130;
inline constexpr int kHostEdit = 1131;
inline constexpr int kHostModuleList = 1132;
inline constexpr int kListHostModules = 1133;
inline constexpr int kHostProblem = 1134;
}  // namespace choice_controls

// The self-closing message box.
namespace notice_controls {
inline constexpr int kText = 1087;
}  // namespace notice_controls

// The settings editors, beyond their fields' slots.
namespace editor_controls {
inline constexpr int kPassword = 1063;  // the MAC address editor's
}  // namespace editor_controls

}  // namespace lumetra::ui
