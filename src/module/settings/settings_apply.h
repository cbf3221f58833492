// SPDX-License-Identifier: MIT
// Comparing a module with a settings file and applying the file: only the groups that differ
// are written, in an order that keeps the module reachable, each read back; a failure puts the
// groups already written back as they were.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clock.h"
#include "module_connection.h"
#include "settings_file.h"

namespace lumetra {

// One key whose value differs between the module and the file.
struct SettingsDifference {
    const GroupInfo* group;
    const FieldInfo* field;
    std::string module;  // SettingsValueText of the module's value
    std::string file;    // and of the file's
    bool unitKey = false;  // IsUnitKey(*field)
    // A unit key from a file that records another module's identity, or none.
    bool foreign = false;
    std::string fileIdentity;  // the identity recorded by the file that gave it; "" when none
    std::string source;        // that file's name
};

struct SettingsComparison {
    std::vector<SettingsDifference> differences;  // in table order
    std::vector<std::string> problems;            // reads that failed: "unit: HORIX_PTR_getUnitSettings failed, ..."
    // The same failed reads as calls, for scripts: the group and the read's outcome.
    std::vector<std::pair<const GroupInfo*, Outcome>> failedReads;
    ModuleRecords module;                         // what the module held in the groups the file names
    // The module's clock identity as read with the comparison; "" when the file gives no unit
    // key and the unit group was not read for it.
    std::string moduleIdentity;
    bool Ok() const { return problems.empty(); }
    bool Same() const { return Ok() && differences.empty(); }
    // The differing unit keys that come from another module (SettingsDifference::foreign).
    std::vector<SettingsDifference> ForeignUnitKeys() const;
};

// Reads every group a settings file carries into `records`; the failures, for people.
std::vector<std::string> ReadSettingsGroups(ModuleConnection& connection, ModuleRecords& records);
// The header of a file saved now from `connection`: its words and label, the UTC date.
SettingsFileHeader HeaderFor(const ModuleConnection& connection);

// Reads every group the file names (every read of it) and compares each key the file gives.
// When the file gives a unit key, the unit group is read too, for the module's identity.
SettingsComparison CompareWithModule(ModuleConnection& connection, const SettingsFile& file);

// Keeps only the differences for which `keep` (one entry per difference, in order) is true:
// the keys of the others leave the file too, so that an apply leaves them as the module has
// them.
void KeepOnly(SettingsFile& file, SettingsComparison& comparison, const std::vector<bool>& keep);

// The groups that differ, in the order they are written: the Ethernet interface, through which
// the module may be reached, goes last.
std::vector<const GroupInfo*> GroupsToWrite(const SettingsComparison& comparison);
// Whether writing the differences sends the MAC address (and so needs its password).
bool NeedsMacPassword(const SettingsComparison& comparison);

struct ApplyOptions {
    Clock* clock = nullptr;  // paces the wait between a write and its read-back; not null
    int settleMs = 2000;
    std::string macPassword;  // sent with a MAC address write (and its restore)
    // Told before each group is written ("unit", 1, 3); may be empty.
    std::function<void(const GroupInfo&, std::size_t done, std::size_t total)> progress;
    // Asked before each write and after each wait: true stops the apply there (the write in
    // flight has ended) and puts back what was written, as after a failure. May be empty;
    // called on the applying thread.
    std::function<bool()> stopRequested;
};

struct ApplyReport {
    std::vector<const GroupInfo*> written;  // written and read back as the file has them
    std::string failure;                    // what failed, for people; empty when all went well
    bool interrupted = false;               // stopped on request (failure says so)
    std::vector<const GroupInfo*> restored;  // put back to what they held before, read back
    std::vector<std::string> notRestored;    // "unit: HORIX_PTR_setUnitSettings failed, ..."
    bool Ok() const { return failure.empty(); }
    bool NoChange() const { return Ok() && written.empty(); }
};

// Writes the differences of `comparison` (made from `file` on this connection just before).
// Sends nothing when there are none.
ApplyReport ApplySettings(ModuleConnection& connection, const SettingsFile& file,
                          const SettingsComparison& comparison, const ApplyOptions& options);

// "unit, pps" for a list of groups.
std::string GroupList(const std::vector<const GroupInfo*>& groups);

}  // namespace lumetra
