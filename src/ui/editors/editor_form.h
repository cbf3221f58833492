// What each settings editor shows: caption, template number and its text slots, as data.
#pragma once

#include <span>

namespace lumetra::ui {

// How a slot is shown and what a change writes into it.
enum class SlotKind {
    Text,            // one-line field; a change keeps up to 199 characters
    LongText,        // one-line field; a change keeps up to 254 characters
    Password,        // masked field; a change keeps up to 11 characters
    YesNo,           // "Yes", "No"
    DelayMechanism,  // "E2E", "P2P", "Disabled"
    TimeScale,       // "UTC", "TAI", "GPS"
    Address,         // IPv4 address field
    NotShown,        // carried for the caller, never shown or changed
};

struct EditorSlot {
    const char* label;  // the label left of the control (null when not shown)
    int controlId;      // 0 when not shown
    SlotKind kind;
    const char* key;    // the module field of the slot (module_groups.h); null for the password
};

struct EditorForm {
    const char* className;  // "EthernetEditor", ...
    int dialogId;           // template number
    const char* caption;
    std::span<const EditorSlot> fields;
};

// The options of a selector and the option chosen on opening for a slot matching none.
struct SelectorRule {
    std::span<const char* const> options;
    int otherwise;
};

// The rule of a selector kind; null for kinds that are not selectors.
const SelectorRule* SelectorOf(SlotKind kind);
// Characters a change keeps for a text kind; 0 for other kinds.
int TextLimitOf(SlotKind kind);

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
