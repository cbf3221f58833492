// SPDX-License-Identifier: MIT
// The settings editors as menu entries, and the editor of each value.
#include "settings_menu.h"

#include "control_ids.h"

namespace lumetra::ui {

namespace {

using namespace main_controls;

// Ties each value control to the menu entry that edits it. EditorOfValue turns a control id into
// its field through FieldOfValue, then searches this table by the field's read and, failing that,
// by its group. Row order carries meaning: the group search takes the first match, and
// kFirstHiddenGroupEntry (6) indexes the clock settings row, so a row inserted above that one must
// move the constant too.
constexpr SettingsMenuEntry kEntries[] = {
    {kModifyUnit, ReadId::Unit, "&Unit Information\u2026", Qt::CTRL | Qt::Key_1},
    {kModifyEthernet, ReadId::Ethernet, "&Ethernet Interface\u2026", Qt::CTRL | Qt::Key_2},
    {kModifyMac, ReadId::MacAddress, "&MAC Address\u2026", Qt::CTRL | Qt::Key_3},
    {kModifyPortSettings, ReadId::PortSettings, "Port &Settings\u2026", Qt::CTRL | Qt::Key_4},
    {kModifyPortState, ReadId::PortState, "Port S&tate\u2026", Qt::CTRL | Qt::Key_5},
    {kModifyUserDescription, ReadId::UserDesc, "Module &Name and Location\u2026", Qt::CTRL | Qt::Key_6},
    {kModifyClockSettings, ReadId::ClockSettings, "&Clock Settings\u2026", Qt::CTRL | Qt::Key_7},
    {kModifyPpsEnable, ReadId::PpsEnable, "&PPS Output\u2026", Qt::CTRL | Qt::Key_8},
    {kModifyPpsRisingEdge, ReadId::PpsRisingEdge, "PPS &Rising Edge\u2026", Qt::CTRL | Qt::Key_9},
    {kModifyTod, ReadId::Tod, "T&OD Output\u2026", Qt::CTRL | Qt::Key_0},
};

}  // namespace

const FieldInfo* FieldOfValue(int controlId) {
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields)
            if (f.controlId == controlId) return &f;
    return nullptr;
}

std::span<const SettingsMenuEntry> SettingsMenuEntries() { return kEntries; }

const SettingsMenuEntry* EditorOfValue(int controlId) {
    const FieldInfo* field = FieldOfValue(controlId);
    if (!field) return nullptr;
    for (const SettingsMenuEntry& e : kEntries)
        if (e.read == field->read) return &e;
    // No entry has this exact read, so an editor for another read of the same group will do. Were
    // this search run first, a group's later editors would lose their values to its first one.
    const GroupId group = GroupOfRead(field->read).id;
    for (const SettingsMenuEntry& e : kEntries)
        if (GroupOfRead(e.read).id == group) return &e;
    return nullptr;
}

}  // namespace lumetra::ui
