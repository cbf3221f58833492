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

// What a saved file keeps: every setting of the module, or only those a fleet shares (a site
// file, without the unit keys).
enum class SettingsScope { Module, Site };

// Whether a group has anything a settings file carries (a writable field).
bool HasSettings(const GroupInfo& group);

// Whether `field` belongs to one unit alone (its clock identity, its addresses, its name...):
// copied from one module to another it would give two units one identity or one address.
bool IsUnitKey(const FieldInfo& field);
// Every unit key as "group.key", in table order.
std::vector<std::string> UnitKeyNames();
// The groups a settings file carries, in table order.
std::vector<const GroupInfo*> SettingsGroups();

// A field's value as the file writes it and as a comparison shows it: flags "true"/"false",
// numbers in decimal, code words, addresses without leading zeros, MACs and identities with
// colons, texts as they are.
std::string SettingsValueText(const FieldInfo& field, const ModuleRecords& records);

// The whole file for `records`, which must hold every read of every settings group. The file
// records the module's clock identity (`module_identity`, and in its heading). Values the file
// could not be read back with (a code no word names, a text with control characters) are left
// out with a comment saying why; a site file leaves the unit keys out and says so. The MAC
// password is never written.
std::string WriteSettingsFile(const ModuleRecords& records, const SettingsFileHeader& header,
                              SettingsScope scope = SettingsScope::Module);

// One key the file gives.
struct SettingsKey {
    const GroupInfo* group;
    const FieldInfo* field;
    std::size_t index;  // in group->fields
    std::string text;   // the value as ParseField takes it
    // The module identity recorded by the file that gave the key ("" when it records none),
    // and that file's name as the caller gave it.
    std::string moduleIdentity;
    std::string source;
};

struct SettingsFile {
    int version = kSettingsFileVersion;
    std::string moduleIdentity;     // as recorded ("00:1b:2c:ff:fe:3d:4e:50"); "" when not
    std::vector<SettingsKey> keys;  // in table order, each field at most once
    ModuleRecords values;           // the given values in their places; the rest zero
    // Whether the file names a key of `group`.
    bool Names(const GroupInfo& group) const;
    // Whether it gives any unit key.
    bool HasUnitKeys() const;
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
// `source` names the file in its keys (SettingsKey::source).
SettingsReadResult ReadSettingsFile(std::string_view text, Capabilities abilities, std::string_view source = {});

// `over` laid over `base`: a key that both give takes `over`'s value (and its recorded
// identity); the rest of both stay. A site file and then a file of per-host values.
void OverlaySettings(SettingsFile& base, const SettingsFile& over);

}  // namespace lumetra
