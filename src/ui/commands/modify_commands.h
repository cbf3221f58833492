// The modify commands as data: editor, default slots, read, write and refresh of each button.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "clock.h"
#include "module_facade.h"

class CDraventaDlg;
class CSettingsEditorDlg;
class QWidget;

namespace lumetra::ui {

struct ModifyCommand {
    int commandId;
    // Builds the editor as a child of `parent`.
    std::unique_ptr<CSettingsEditorDlg> (*makeEditor)(QWidget* parent);
    // Slot defaults in slot order; slots past the list (or null) start empty.
    std::array<const char*, 7> defaults;
    // Overwrites the slots with the module's current texts; false when the read failed.
    bool (*read)(const ModuleTarget& target, CSettingsEditorDlg& editor);
    // Hands the slots to the facade; false when the write failed.
    bool (*write)(const ModuleTarget& target, const CSettingsEditorDlg& editor, Clock& clock);
    void (CDraventaDlg::*refresh)();
    const char* readFailure;
};

std::span<const ModifyCommand> ModifyCommands();
const ModifyCommand* FindModifyCommand(int commandId);

}  // namespace lumetra::ui
