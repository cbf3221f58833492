// The ten modify commands: which editor, which defaults, which facade read and write.
#include "modify_commands.h"

#include "draventa_dlg.h"
#include "settings_editors.h"

namespace lumetra::ui {

namespace {

constexpr const char* kNoConfiguration = "Impossible to retrieve current configuration";
constexpr const char* kNoData = "Impossible to retrieve current data";

template <class Editor>
std::unique_ptr<CSettingsEditorDlg> Make(QWidget* parent) {
    return std::make_unique<Editor>(parent);
}

// A read of several texts fills the slots from the first on.
template <bool (*Read)(const ModuleTarget&, Texts&)>
bool ReadTexts(const ModuleTarget& t, CSettingsEditorDlg& editor) {
    Texts texts;
    if (!Read(t, texts)) return false;
    for (std::size_t i = 0; i < texts.size() && i < static_cast<std::size_t>(editor.SlotCount()); ++i)
        editor.SetSlot(static_cast<int>(i), texts[i]);
    return true;
}

// A read of one text fills the first slot only.
template <bool (*Read)(const ModuleTarget&, std::string&)>
bool ReadText(const ModuleTarget& t, CSettingsEditorDlg& editor) {
    std::string text;
    if (!Read(t, text)) return false;
    editor.SetSlot(0, text);
    return true;
}

std::string_view S(const CSettingsEditorDlg& e, int i) { return e.Slot(i); }

const ModifyCommand kCommands[] = {
    {1004, Make<CEthItfDlg>,
     {"Yes", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"},
     ReadTexts<ReadEthernetTexts>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock&) {
         return WriteEthernetTexts(t, S(e, 0), S(e, 1), S(e, 2), S(e, 3));
     },
     &CDraventaDlg::RefreshEthernet, kNoConfiguration},
    {1010, Make<CUnitInfoDlg>,
     {"00:00:00:33:33:33", "No", "No", "No", "1", "2", "3"},
     ReadTexts<ReadUnitTexts>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock& clock) {
         return WriteUnitTexts(t, S(e, 0), S(e, 1), S(e, 2), S(e, 3), S(e, 4), S(e, 5), S(e, 6),
                               clock);
     },
     &CDraventaDlg::RefreshUnit, kNoConfiguration},
    {1007, Make<CClockSettingsDlg>,
     {"1", "2"},
     ReadTexts<ReadClockSettingsTexts>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock&) {
         return WriteClockSettingsTexts(t, S(e, 0), S(e, 1));
     },
     &CDraventaDlg::RefreshClockSettings, kNoConfiguration},
    {1005, Make<CPortSettingsDlg>,
     {"1", "2", "3", "4", "5", "6", "Disabled"},
     ReadTexts<ReadPortSettingsTexts>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock&) {
         return WritePortSettingsTexts(t, S(e, 0), S(e, 1), S(e, 2), S(e, 3), S(e, 4), S(e, 5),
                                       S(e, 6));
     },
     &CDraventaDlg::RefreshPortSettings, kNoConfiguration},
    // The rising edge is read from the transport itself, as the window's PPS refresh does.
    {1008, Make<CPPSRisingDlg>,
     {"No"},
     ReadText<ReadPpsRisingText>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock&) {
         return WritePpsRisingText(t, S(e, 0));
     },
     &CDraventaDlg::RefreshPps, kNoConfiguration},
    {1009, Make<CPPSEnableDlg>,
     {"No"},
     ReadText<ReadPpsEnableText>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock&) {
         return WritePpsEnableText(t, S(e, 0));
     },
     &CDraventaDlg::RefreshPps, kNoConfiguration},
    {1066, Make<CTODOutputDlg>,
     {"No", "No"},
     ReadTexts<ReadTodTexts>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock&) {
         return WriteTodTexts(t, S(e, 0), S(e, 1));
     },
     &CDraventaDlg::RefreshTod, kNoConfiguration},
    {1078, Make<CUserDescDlg>,
     {"", ""},
     ReadTexts<ReadUserDescTexts>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock&) {
         return WriteUserDescTexts(t, S(e, 0), S(e, 1));
     },
     &CDraventaDlg::RefreshModuleInfo, kNoData},
    {1072, Make<CPortStateDlg>,
     {"0", "No"},
     ReadTexts<ReadPortStateTexts>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock&) {
         return WritePortStateTexts(t, S(e, 0), S(e, 1));
     },
     &CDraventaDlg::RefreshPortState, kNoConfiguration},
    {1081, Make<CEthMacDlg>,
     {"11:22:33:aa:bb:cc"},
     ReadText<ReadMacAddrText>,
     [](const ModuleTarget& t, const CSettingsEditorDlg& e, Clock&) {
         return WriteMacAddrTexts(t, S(e, 0), S(e, 1));
     },
     &CDraventaDlg::RefreshMacAddress, kNoConfiguration},
};

}  // namespace

std::span<const ModifyCommand> ModifyCommands() { return kCommands; }

const ModifyCommand* FindModifyCommand(int commandId) {
    for (const ModifyCommand& c : kCommands)
        if (c.commandId == commandId) return &c;
    return nullptr;
}

}  // namespace lumetra::ui
