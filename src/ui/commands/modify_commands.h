// SPDX-License-Identifier: MIT
// The modify commands as data: editor, module write and refresh of each button; the editor's
// slots, their initial texts and the read that fills them come from the group description.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "clock.h"
#include "editor_form.h"
#include "module_connection.h"
#include "settings_editor.h"

class QWidget;

namespace lumetra::ui {

class MainWindow;

struct ModifyCommand {
    int commandId;
    // Builds the editor as a child of `parent`.
    std::unique_ptr<SettingsEditor> (*makeEditor)(QWidget* parent);
    const EditorForm* form;  // the editor's slots; its read fills them on opening
    WriteId write;           // takes the slots after OK
    void (MainWindow::*refresh)();
    const char* readFailure;
};

std::span<const ModifyCommand> ModifyCommands();
const ModifyCommand* FindModifyCommand(int commandId);

// After a failed read: every slot the read would have filled is emptied and marked not read,
// so that the editor shows no value it did not get and OK takes only what the user entered.
void MarkNotRead(SettingsEditor& editor);
// Overwrites the slots with the texts of `records`, as read by the command's read.
void FillEditor(const ModifyCommand& command, const ModuleRecords& records, SettingsEditor& editor);

// Reads the editor's slots into the command's record. Returns nothing when every slot was
// taken, else the slot refused and why ("must be 0..255"); nothing is to be sent then.
std::optional<SlotRefusal> RecordsFromEditor(const ModifyCommand& command, const SettingsEditor& editor,
                                             ModuleRecords& records);

// "Priority 1 must be 0..255": a refusal in words, for a message.
std::string RefusalMessage(const SettingsEditor& editor, const SlotRefusal& refusal);

}  // namespace lumetra::ui
