// The ten modify commands, and the formSlots <-> records rules every one of them shares.
#include "modify_commands.h"

#include "main_window.h"
#include "settings_editors.h"

namespace lumetra::ui {

namespace {

constexpr const char* kNoConfiguration = "Impossible to retrieve current configuration";
constexpr const char* kNoData = "Impossible to retrieve current data";

// The MAC password field of the module holds 11 characters.
constexpr std::size_t kPasswordMax = 11;

template <class Editor>
std::unique_ptr<SettingsEditor> Make(QWidget* parent) {
    return std::make_unique<Editor>(parent);
}

// "Priority 1 :" -> "Priority 1".
std::string FieldName(const EditorSlot& slot, const char* fallback) {
    std::string name = slot.label ? slot.label : fallback;
    while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
    return name;
}

using G = GroupId;
using R = ReadId;
using W = WriteId;

// The rising edge is read from the transport itself, as the window's PPS refresh does.
const ModifyCommand kCommands[] = {
    {1004, Make<EthernetEditor>, {"Yes", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"},
     G::Ethernet, R::Ethernet, W::Ethernet, &MainWindow::RefreshEthernet, kNoConfiguration},
    {1010, Make<UnitEditor>, {"00:00:00:33:33:33", "No", "No", "No", "1", "2", "3"},
     G::Unit, R::Unit, W::Unit, &MainWindow::RefreshUnit, kNoConfiguration},
    {1007, Make<ClockSettingsEditor>, {"1", "2"},
     G::ClockSettings, R::ClockSettings, W::ClockSettings, &MainWindow::RefreshClockSettings, kNoConfiguration},
    {1005, Make<PortSettingsEditor>, {"1", "2", "3", "4", "5", "6", "Disabled"},
     G::PortSettings, R::PortSettings, W::PortSettings, &MainWindow::RefreshPortSettings, kNoConfiguration},
    {1008, Make<PpsRisingEdgeEditor>, {"No"},
     G::Pps, R::PpsRisingEdge, W::PpsRisingEdge, &MainWindow::RefreshPps, kNoConfiguration},
    {1009, Make<PpsEnableEditor>, {"No"},
     G::Pps, R::PpsEnable, W::PpsEnable, &MainWindow::RefreshPps, kNoConfiguration},
    {1066, Make<TodOutputEditor>, {"No", "No"},
     G::Tod, R::Tod, W::Tod, &MainWindow::RefreshTod, kNoConfiguration},
    {1078, Make<UserDescriptionEditor>, {"", ""},
     G::ModuleInfo, R::UserDesc, W::UserDesc, &MainWindow::RefreshModuleInfo, kNoData},
    {1072, Make<PortStateEditor>, {"0", "No"},
     G::PortState, R::PortState, W::PortState, &MainWindow::RefreshPortState, kNoConfiguration},
    {1081, Make<MacAddressEditor>, {"11:22:33:aa:bb:cc"},
     G::Ethernet, R::MacAddress, W::MacAddress, &MainWindow::RefreshMacAddress, kNoConfiguration},
};

}  // namespace

std::span<const ModifyCommand> ModifyCommands() { return kCommands; }

const ModifyCommand* FindModifyCommand(int commandId) {
    for (const ModifyCommand& c : kCommands)
        if (c.commandId == commandId) return &c;
    return nullptr;
}

void FillEditor(const ModifyCommand& command, const ModuleRecords& records, SettingsEditor& editor) {
    const GroupInfo& group = Group(command.group);
    const auto formSlots = editor.Form().fields;
    for (std::size_t i = 0; i < formSlots.size(); ++i) {
        const FieldInfo* field = formSlots[i].key ? FindField(group, formSlots[i].key) : nullptr;
        if (field && field->read == command.read) editor.SetSlot(static_cast<int>(i), FieldText(*field, records));
    }
}

std::optional<std::string> RecordsFromEditor(const ModifyCommand& command,
                                             const SettingsEditor& editor, ModuleRecords& records) {
    const GroupInfo& group = Group(command.group);
    ModuleRecords taken = records;
    const auto formSlots = editor.Form().fields;
    for (std::size_t i = 0; i < formSlots.size(); ++i) {
        const std::string& text = editor.Slot(static_cast<int>(i));
        if (formSlots[i].kind == SlotKind::Password) {
            if (text.size() > kPasswordMax)
                return FieldName(formSlots[i], "Password") + " must be at most " +
                       std::to_string(kPasswordMax) + " characters";
            CopyText(taken.macAddress.password, sizeof taken.macAddress.password, text);
            continue;
        }
        const FieldInfo* field = formSlots[i].key ? FindField(group, formSlots[i].key) : nullptr;
        if (!field || field->write != command.write) continue;
        if (auto why = ParseField(*field, text, taken, LongText::Cut)) return FieldName(formSlots[i], field->label) + " " + *why;
    }
    records = taken;
    return std::nullopt;
}

}  // namespace lumetra::ui
