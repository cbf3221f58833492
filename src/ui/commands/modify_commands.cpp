// SPDX-License-Identifier: MIT
// The ten modify commands, and the slots <-> records rules every one of them shares.
#include "modify_commands.h"

#include "control_ids.h"
#include "main_window.h"
#include "settings_editors.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::ui {

namespace {

// Binds each modify button to its editor, form, write and refresh in one table, and carries values
// between editor slots and module records. After a read the editor goes through FillEditor, or
// through MarkNotRead when the read failed; RecordsFromEditor takes the values back once the user
// accepts. A slot is known by its position in the form's fields, and a SlotRefusal carries the
// same number, which lets RefusalMessage find the label.
constexpr const char* kNoConfiguration = "Impossible to retrieve current configuration";
constexpr const char* kNoData = "Impossible to retrieve current data";

// Gives each editor class a plain function of one signature, so that the table can hold its
// address.
template <class Editor>
std::unique_ptr<SettingsEditor> Make(QWidget* parent) {
    return std::make_unique<Editor>(parent);
}

// "Priority 1 :" -> "Priority 1".
std::string FieldName(const EditorSlot& slot) {
    // The slot's own label goes before the field's; with neither, the name is empty and the loop
    // does not touch it.
    std::string name = slot.label ? slot.label : (slot.field ? slot.field->label : "");
    while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
    return name;
}

using W = WriteId;
using namespace main_controls;

// The rising edge is read from the transport itself, as the window's PPS refresh does.
const ModifyCommand kCommands[] = {
    {kModifyEthernet, Make<EthernetEditor>, &kEthItfForm, W::Ethernet, &MainWindow::RefreshEthernet, kNoConfiguration},
    {kModifyUnit, Make<UnitEditor>, &kUnitInfoForm, W::Unit, &MainWindow::RefreshUnit, kNoConfiguration},
    {kModifyClockSettings, Make<ClockSettingsEditor>, &kClockSettingsForm, W::ClockSettings, &MainWindow::RefreshClockSettings,
     kNoConfiguration},
    {kModifyPortSettings, Make<PortSettingsEditor>, &kPortSettingsForm, W::PortSettings, &MainWindow::RefreshPortSettings,
     kNoConfiguration},
    {kModifyPpsRisingEdge, Make<PpsRisingEdgeEditor>, &kPpsRisingForm, W::PpsRisingEdge, &MainWindow::RefreshPps,
     kNoConfiguration},
    {kModifyPpsEnable, Make<PpsEnableEditor>, &kPpsEnableForm, W::PpsEnable, &MainWindow::RefreshPps, kNoConfiguration},
    {kModifyTod, Make<TodOutputEditor>, &kTodOutputForm, W::Tod, &MainWindow::RefreshTod, kNoConfiguration},
    {kModifyUserDescription, Make<UserDescriptionEditor>, &kUserDescForm, W::UserDesc, &MainWindow::RefreshModuleInfo, kNoData},
    {kModifyPortState, Make<PortStateEditor>, &kPortStateForm, W::PortState, &MainWindow::RefreshPortState, kNoConfiguration},
    {kModifyMac, Make<MacAddressEditor>, &kEthMacForm, W::MacAddress, &MainWindow::RefreshMacAddress, kNoConfiguration},
};

}  // namespace

// The table has static storage, so references to its rows stay valid in callbacks that run long
// after the click.
std::span<const ModifyCommand> ModifyCommands() { return kCommands; }

const ModifyCommand* FindModifyCommand(int commandId) {
    for (const ModifyCommand& c : kCommands)
        if (c.commandId == commandId) return &c;
    return nullptr;
}

void MarkNotRead(SettingsEditor& editor) {
    // Slots without a field have nothing to be read into them and are left alone.
    const auto& formSlots = editor.Form().fields;
    for (std::size_t i = 0; i < formSlots.size(); ++i)
        if (formSlots[i].field) editor.MarkNotRead(static_cast<int>(i));
}

// The slots come from the editor's own form, so the command is not needed here.
void FillEditor(const ModifyCommand&, const ModuleRecords& records, SettingsEditor& editor) {
    const auto& formSlots = editor.Form().fields;
    for (std::size_t i = 0; i < formSlots.size(); ++i)
        if (const FieldInfo* field = formSlots[i].field) editor.SetSlot(static_cast<int>(i), FieldText(*field, records));
}

std::optional<SlotRefusal> RecordsFromEditor(const ModifyCommand& command, const SettingsEditor& editor,
                                             ModuleRecords& records) {
    // Values are gathered in a copy, so a refusal halfway leaves the caller's records as they
    // were. Fields that no slot sets keep the values passed in.
    ModuleRecords taken = records;
    const auto& formSlots = editor.Form().fields;
    for (std::size_t i = 0; i < formSlots.size(); ++i) {
        const int slot = static_cast<int>(i);
        const std::string& text = editor.Slot(slot);
        // A password goes straight into the MAC record, without ParseField. Its limit counts
        // bytes: in UTF-8 an accented letter takes two.
        if (formSlots[i].kind == SlotKind::Password) {
            if (text.size() > static_cast<std::size_t>(formSlots[i].limit))
                return SlotRefusal{slot, "must be at most " + std::to_string(formSlots[i].limit) + " bytes"};
            CopyText(taken.macAddress.password, sizeof taken.macAddress.password, text);
            continue;
        }
        const FieldInfo* field = formSlots[i].field;
        // A form can show fields that belong to another write; those are not parsed, so they
        // cannot cause a refusal.
        if (!field || field->write != command.write) continue;
        // The first refusal ends the loop; later slots are not looked at.
        if (auto why = ParseField(*field, text, taken, LongText::Cut)) return SlotRefusal{slot, *why};
    }
    records = taken;
    return std::nullopt;
}

std::string RefusalMessage(const SettingsEditor& editor, const SlotRefusal& refusal) {
    const auto& formSlots = editor.Form().fields;
    // A slot of -1 marks a refusal of the whole write, not of one field, so the reason stands
    // without a label.
    if (refusal.slot < 0 || static_cast<std::size_t>(refusal.slot) >= formSlots.size()) return refusal.reason;
    return FieldName(formSlots[static_cast<std::size_t>(refusal.slot)]) + " " + refusal.reason;
}

}  // namespace lumetra::ui
