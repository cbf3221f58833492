// SPDX-License-Identifier: MIT
// The ten settings editors: captions and templates here, their slots from the group description.
#include "editor_form.h"

#include "control_ids.h"

namespace lumetra::ui {

namespace {

// Takes label, control id and choices from the field's description and lets its control type
// decide the slot's kind. The slot keeps the address of `f`, so the description has to outlive
// each form built from it.
EditorSlot SlotOf(const FieldInfo& f) {
    const EditorInfo& e = f.editor;
    // Starts as NotShown with limit 0; only the Line case below sets a limit.
    EditorSlot s{e.label, e.controlId, SlotKind::NotShown, &f, e.options, e.otherwise, 0};
    switch (e.control) {
        case EditorControl::None: s.kind = SlotKind::NotShown; break;
        case EditorControl::Choice: s.kind = SlotKind::Choice; break;
        case EditorControl::Address: s.kind = SlotKind::Address; break;
        case EditorControl::Line:
            // A text the module keeps in a fixed field is limited to its bytes while typing.
            if (f.type == ValueType::Text) {
                s.kind = SlotKind::ByteText;
                s.limit = static_cast<int>(f.capacity);
            } else {
                s.kind = SlotKind::Text;
                s.limit = kTextSlotChars;
            }
            break;
    }
    return s;
}

// Keeps the group's fields whose read id matches `read`, in the group's order. Fields without a
// control stay in the list as NotShown slots.
EditorForm Make(const char* className, int dialogId, const char* caption, GroupId group, ReadId read,
                bool password = false) {
    EditorForm form{className, dialogId, caption, group, read, {}};
    for (const FieldInfo& f : Group(group).fields)
        if (f.read == read) form.fields.push_back(SlotOf(f));
    // The password is no field of the group, so its slot comes last and has a null description;
    // code that walks the slots must allow for that.
    if (password)
        form.fields.push_back({"Password :", editor_controls::kPassword, SlotKind::Password, nullptr, {}, 0, kPasswordBytes});
    return form;
}

using G = GroupId;
using R = ReadId;

}  // namespace

// These constants call Make during static initialization, so Group() must already work then.
const EditorForm kUnitInfoForm = Make("UnitEditor", 132, "Unit Settings", G::Unit, R::Unit);
const EditorForm kClockSettingsForm =
    Make("ClockSettingsEditor", 133, "Clock Settings", G::ClockSettings, R::ClockSettings);
const EditorForm kEthItfForm = Make("EthernetEditor", 134, "Ethernet Interface Settings", G::Ethernet, R::Ethernet);
const EditorForm kPortSettingsForm =
    Make("PortSettingsEditor", 135, "Port Settings", G::PortSettings, R::PortSettings);
// Both PPS forms draw on the same group; the read id alone decides which fields each one gets.
const EditorForm kPpsRisingForm = Make("PpsRisingEdgeEditor", 136, "PPS Rising", G::Pps, R::PpsRisingEdge);
const EditorForm kPpsEnableForm = Make("PpsEnableEditor", 137, "PPS Enable", G::Pps, R::PpsEnable);
const EditorForm kTodOutputForm = Make("TodOutputEditor", 138, "TOD Output", G::Tod, R::Tod);
const EditorForm kPortStateForm = Make("PortStateEditor", 141, "Port State", G::PortState, R::PortState);
const EditorForm kUserDescForm = Make("UserDescriptionEditor", 145, "User Description", G::ModuleInfo, R::UserDesc);
// Shares the Ethernet group with kEthItfForm, but takes the MacAddress fields and adds the
// password slot.
const EditorForm kEthMacForm = Make("MacAddressEditor", 146, "Dialog", G::Ethernet, R::MacAddress, true);

}  // namespace lumetra::ui
