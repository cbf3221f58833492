// SPDX-License-Identifier: MIT
// The "Settings" menu of the main window: one entry per settings editor, with its mnemonic and
// shortcut, and which editor a value of the window belongs to.
#pragma once

#include <QKeySequence>
#include <span>

#include "module_groups.h"

namespace lumetra::ui {

struct SettingsMenuEntry {
    int commandId;        // the modify command the entry runs (its button's id)
    ReadId read;          // the read that fills the editor
    const char* text;     // the menu text, "&" before its mnemonic
    QKeyCombination key;  // its shortcut
};

// The ten editors: first those whose groups the window shows, then the others.
std::span<const SettingsMenuEntry> SettingsMenuEntries();
// Where the editor of the first hidden group begins (a separator goes before it).
inline constexpr std::size_t kFirstHiddenGroupEntry = 6;

// The field shown in the window's value field `controlId`, or null.
const FieldInfo* FieldOfValue(int controlId);

// The editor that changes the value with field id `controlId`: the one filled by the value's
// read, else the first one of the value's group; null when its group has no editor.
const SettingsMenuEntry* EditorOfValue(int controlId);

}  // namespace lumetra::ui
