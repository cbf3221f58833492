// SPDX-License-Identifier: MIT
// A module's settings as a TOML file: written from the group description (one table per group
// that has settings, one key per writable field) and read back with every value checked before
// anything may be sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "module_connection.h"
#include "module_groups.h"

namespace lumetra {

// The file format this release writes and reads.
inline constexpr int kSettingsFileVersion = 1;

// What the header comments of a saved file name.
struct SettingsFileHeader {
    std::string connection;  // "Board connection 0-0", "Serial port /dev/ttyUSB0"
    std::string date;        // "2024-05-01T12:00:00Z"
};

// Whether a group has anything a settings file carries (a writable field).
bool HasSettings(const GroupInfo& group);
// The groups a settings file carries, in table order.
std::vector<const GroupInfo*> SettingsGroups();

// A field's value as the file writes it and as a comparison shows it: flags "true"/"false",
// numbers in decimal, code words, addresses without leading zeros, MACs and identities with
// colons, texts as they are.
std::string SettingsValueText(const FieldInfo& field, const ModuleRecords& records);

// The whole file for `records`, which must hold every read of every settings group. Values the
// file could not be read back with (a code no word names, a text with control characters) are
// left out with a comment saying why. The MAC password is never written.
std::string WriteSettingsFile(const ModuleRecords& records, const SettingsFileHeader& header);

// One key the file gives.
struct SettingsKey {
    const GroupInfo* group;
    const FieldInfo* field;
    std::size_t index;  // in group->fields
    std::string text;   // the value as ParseField takes it
};

struct SettingsFile {
    int version = kSettingsFileVersion;
    std::vector<SettingsKey> keys;  // in table order, each field at most once
    ModuleRecords values;           // the given values in their places; the rest zero
    // Whether the file names a key of `group`.
    bool Names(const GroupInfo& group) const;
};

struct SettingsReadResult {
    SettingsFile file;
    std::vector<std::string> problems;  // "line 12: unit.priority1: must be 0..255"; empty when taken
    bool Ok() const { return problems.empty(); }
};

// Reads and checks the whole file: its syntax, its version, every group and key, every value's
// type and range, and what a connection with `abilities` can carry (LOCAL as the time-of-day
// time scale, the line's separators in texts). Every problem is listed; a file with any problem
// must not be applied.
SettingsReadResult ReadSettingsFile(std::string_view text, Capabilities abilities);

}  // namespace lumetra
