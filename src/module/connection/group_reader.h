// SPDX-License-Identifier: MIT
// Reads a whole group, every read of it, and keeps both the records and the display texts.
#pragma once

#include <string>
#include <vector>

#include "module_connection.h"
#include "module_groups.h"

namespace lumetra {

struct ReadFailure {
    ReadId read;
    Outcome outcome;   // the failing call, its status and transport
    std::string text;  // what and why, for people
};

struct GroupValues {
    ModuleRecords records;              // what the reads that succeeded delivered
    std::vector<std::string> texts;     // one per field of the group, "ERR" where failed
    std::vector<bool> read;             // one per field: its read succeeded
    std::vector<ReadFailure> failures;  // one per failed read
    bool unavailable = false;           // the connection has no such read (clock properties on a board)
};

GroupValues ReadGroup(ModuleConnection& connection, const GroupInfo& group);

// The values of `group` before any read: every text "ERR", none read.
GroupValues UnreadValues(const GroupInfo& group);

// Shows one read's outcome in `v`: its fields get their texts, or "ERR" with a failure noted.
void NoteRead(const GroupInfo& group, ReadId read, const Outcome& outcome, GroupValues& v);

}  // namespace lumetra
