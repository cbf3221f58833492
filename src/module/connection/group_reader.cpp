// SPDX-License-Identifier: MIT
// Group reads over the description.
#include "group_reader.h"

namespace lumetra {

// Reads a group one ReadId at a time and keeps texts, read flags and failures for display.
// UnreadValues must come first: it sizes the vectors that NoteRead fills by field index and
// presets them to "ERR" and unread.
void NoteRead(const GroupInfo& group, ReadId read, const Outcome& outcome, GroupValues& v) {
    for (std::size_t i = 0; i < group.fields.size(); ++i) {
        const FieldInfo& f = group.fields[i];
        if (f.read != read) continue;
        v.texts[i] = outcome ? FieldText(f, v.records) : "ERR";
        v.read[i] = outcome.Ok();
    }
    if (outcome.unsupported) v.unavailable = true;
    // After one unsupported read, this and later failures in the group are not listed.
    if (outcome || v.unavailable) return;
    v.failures.push_back({read, outcome, FailureText(outcome)});
}

GroupValues UnreadValues(const GroupInfo& group) {
    GroupValues v;
    v.texts.assign(group.fields.size(), "ERR");
    v.read.assign(group.fields.size(), false);
    return v;
}

GroupValues ReadGroup(ModuleConnection& connection, const GroupInfo& group) {
    GroupValues v = UnreadValues(group);
    for (ReadId read : group.reads) NoteRead(group, read, connection.Read(read, v.records), v);
    return v;
}

}  // namespace lumetra
