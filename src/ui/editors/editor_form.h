// SPDX-License-Identifier: MIT
// What each settings editor shows: caption, template number and its text slots, made from the
// group description (module_groups.h): every field of the editor's read is one slot.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "module_groups.h"

namespace lumetra::ui {

// How a slot is shown and what a change writes into it.
enum class SlotKind {
    Text,      // one-line field; a change keeps up to `limit` characters
    ByteText,  // one-line field that takes at most `limit` UTF-8 bytes while typing
    Password,  // masked field of at most `limit` bytes; typed afresh at every opening
    Choice,    // a drop-down list of `options`
    Address,   // IPv4 address field
    NotShown,  // carried for the caller, never shown or changed
};

struct EditorSlot {
    const char* label;   // the label left of the control (null when not shown)
    int controlId;       // 0 when not shown
    SlotKind kind;
    const FieldInfo* field;  // the module field of the slot; null for the password
    std::span<const char* const> options;  // Choice
    int otherwise;                          // Choice: the option for a text matching none
    int limit;                              // Text, ByteText, Password
};

struct EditorForm {
    const char* className;  // "EthernetEditor", ...
    int dialogId;           // template number
    const char* caption;
    GroupId group;
    ReadId read;            // the read that fills the slots, and whose fields they are
    std::vector<EditorSlot> fields;
};

// Characters a plain text field keeps; a field of text bytes keeps its capacity.
inline constexpr int kTextSlotChars = 199;
// The MAC password the module takes.
inline constexpr int kPasswordBytes = 11;

// The ten editors, in the order of their templates.
extern const EditorForm kUnitInfoForm;
extern const EditorForm kClockSettingsForm;
extern const EditorForm kEthItfForm;
extern const EditorForm kPortSettingsForm;
extern const EditorForm kPpsRisingForm;
extern const EditorForm kPpsEnableForm;
extern const EditorForm kTodOutputForm;
extern const EditorForm kPortStateForm;
extern const EditorForm kUserDescForm;
extern const EditorForm kEthMacForm;

}  // namespace lumetra::ui
