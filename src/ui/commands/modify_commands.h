// The modify commands as data: editor, default slots, and the module read, write and refresh
// of each button; the slots are read and written through the group description.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "clock.h"
#include "module_connection.h"

class MainWindow;
class SettingsEditor;
class QWidget;

namespace lumetra::ui {

struct ModifyCommand {
    int commandId;
    // Builds the editor as a child of `parent`.
    std::unique_ptr<SettingsEditor> (*makeEditor)(QWidget* parent);
    // Slot defaults in slot order; slots past the list (or null) start empty.
    std::array<const char*, 7> defaults;
    GroupId group;    // the group the editor's slots name fields of
    ReadId read;      // fills the slots on opening
    WriteId write;    // takes the slots after OK
    void (MainWindow::*refresh)();
    const char* readFailure;
};

std::span<const ModifyCommand> ModifyCommands();
const ModifyCommand* FindModifyCommand(int commandId);

// Overwrites the slots with the texts of `records`, as read by the command's read.
void FillEditor(const ModifyCommand& command, const ModuleRecords& records, SettingsEditor& editor);

// Reads the editor's slots into the command's record. Returns nothing when every slot was
// taken, else a message naming the field and why ("Priority 1 must be 0..255"); nothing is to
// be sent then.
std::optional<std::string> RecordsFromEditor(const ModifyCommand& command,
                                             const SettingsEditor& editor, ModuleRecords& records);

}  // namespace lumetra::ui
