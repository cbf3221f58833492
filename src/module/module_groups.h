// The groups of module values as the main window shows them: keys, labels and control ids.
#pragma once

#include <span>
#include <string_view>

namespace lumetra {

struct FieldInfo {
    const char* key;    // stable snake_case key (command line, JSON)
    const char* label;  // the window's label
    int controlId;      // the window's value field
};

enum class GroupId {
    Grandmaster,
    Parent,
    Unit,
    ClockQuality,
    Ethernet,
    ModuleInfo,
    ClockSettings,
    PortSettings,
    Pps,
    Tod,
    TimeProperties,
    PortState,
    ClockProperties,
};

struct GroupInfo {
    GroupId id;
    const char* key;    // "grandmaster", "ethernet", ...
    const char* title;  // the window's group box caption
    std::span<const FieldInfo> fields;  // in the order the reads deliver them
};

// Every group, in the order a full refresh reads them.
std::span<const GroupInfo> AllGroups();
const GroupInfo* FindGroup(std::string_view key);
const GroupInfo& Group(GroupId id);

}  // namespace lumetra
