// SPDX-License-Identifier: MIT
// The one description of every group of module values: for each field its key, the window's
// label and value field, the grid's row name, the record member behind it, its type with range,
// code set or capacity, and the read that fills it and the write that takes it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "horix_ptp_records.h"
#include "value_texts.h"

namespace lumetra {

// Every record the groups are made of: one member per read of the module.
struct ModuleRecords {
    HORIX_PTR_GmPropObj grandmaster{};
    HORIX_PTR_ParentPropObj parent{};
    HORIX_PTR_UnitSettingsObj unit{};
    HORIX_PTR_ClkQualityObj clockQuality{};
    HORIX_PTR_EthernetItfObj ethernet{};
    HORIX_PTR_MacAddrObj macAddress{};
    HORIX_PTR_ModuleInfoObj moduleInfo{};
    int resetCause = 0;  // the module status
    HORIX_PTR_UserDescObj userDesc{};
    HORIX_PTR_ClockSettingsObj clockSettings{};
    HORIX_PTR_PortSettingsObj portSettings{};
    int ppsRisingEdge = 0;
    int ppsEnable = 0;
    HORIX_PTR_TodSettingsObj tod{};
    HORIX_PTR_TimePropObj timeProperties{};
    HORIX_PTR_PortStateObj portState{};
    HORIX_PTR_ClockPropObj clockProperties{};
};

// The module's reads, in the order a full refresh sends them.
enum class ReadId {
    Grandmaster,
    Parent,
    Unit,
    ClockQuality,
    Ethernet,
    MacAddress,
    ModuleInfo,
    ResetCause,
    UserDesc,
    ClockSettings,
    PortSettings,
    PpsRisingEdge,
    PpsEnable,
    Tod,
    TimeProperties,
    PortState,
    ClockProperties,
};
inline constexpr std::size_t kReadCount = 17;

// The module's writes; None for a field nobody writes.
enum class WriteId {
    None,
    Ethernet,
    MacAddress,
    Unit,
    ClockSettings,
    PortSettings,
    PpsRisingEdge,
    PpsEnable,
    Tod,
    PortState,
    UserDesc,
};

enum class ValueType {
    Flag,         // "Yes"/"No"
    Integer,      // "%i", within [min, max]
    Hex,          // "0x%0*X" with hexDigits digits
    Code,         // a code set's text
    Address,      // IPv4, "%03i.%03i.%03i.%03i"
    Mac,          // six bytes "%02x:"
    Identity,     // eight bytes "%02x:"
    Text,         // UTF-8 of at most `capacity` bytes
    Placeholder,  // a fixed text; no value behind it
};

// How a field's value is reached in the records: numbers (flags and codes included) through
// get/set, byte fields (addresses, MACs, identities, texts) through bytes.
struct ValueAccess {
    long long (*get)(const ModuleRecords&) = nullptr;
    void (*set)(ModuleRecords&, long long) = nullptr;
    std::span<unsigned char> (*bytes)(ModuleRecords&) = nullptr;
};

// How a field is edited in the settings editor of its read. Every field of a read that has an
// editor is one of that editor's text slots, in the group's order.
enum class EditorControl {
    None,     // carried in a slot for the caller, never shown
    Line,     // a one-line text field
    Choice,   // a drop-down list of `options`
    Address,  // an IPv4 address field
};

struct EditorInfo {
    EditorControl control = EditorControl::None;
    const char* label = nullptr;  // the label left of the control
    int controlId = 0;
    const char* initial = "";     // the slot's text when the module could not be read
    std::span<const char* const> options{};  // Choice: in the list's order
    int otherwise = 0;                        // Choice: the option a text matching none selects
};

struct FieldInfo {
    const char* key;       // stable snake_case key (command line, JSON)
    const char* label;     // the window's label
    int controlId;         // the window's value field
    const char* gridName;  // the property grid's row name
    ReadId read;           // the read that fills it
    WriteId write;         // the write that takes it
    ValueType type;
    long long min = 0, max = 0;       // Integer
    int hexDigits = 0;                // Hex
    const CodeSet* codes = nullptr;   // Code
    std::size_t capacity = 0;         // Text: bytes the field holds, without its NUL
    const char* placeholder = "";     // Placeholder
    ValueAccess access{};
    EditorInfo editor{};

    // This field with its place in its read's settings editor.
    constexpr FieldInfo In(const EditorInfo& e) const {
        FieldInfo f = *this;
        f.editor = e;
        return f;
    }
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
inline constexpr std::size_t kGroupCount = 13;

struct GroupInfo {
    GroupId id;
    const char* key;    // "grandmaster", "ethernet", ...
    const char* title;  // the window's group box caption
    std::span<const FieldInfo> fields;  // in the window's order
    std::span<const ReadId> reads;      // in the order a refresh sends them
};

// Every group, in the order a full refresh reads them.
std::span<const GroupInfo> AllGroups();
const GroupInfo* FindGroup(std::string_view key);
const GroupInfo& Group(GroupId id);
const FieldInfo* FindField(const GroupInfo& group, std::string_view key);
// The group a read belongs to.
const GroupInfo& GroupOfRead(ReadId read);

// The display text of a field: the window's, the grid's and the plain command line's text.
// Texts from the module come out as valid UTF-8.
std::string FieldText(const FieldInfo& field, const ModuleRecords& records);
// The number behind a flag, integer, hex or code field.
long long FieldNumber(const FieldInfo& field, const ModuleRecords& records);

// How a text longer than its field is taken: cut at a character boundary (the editors) or
// refused (the command line).
enum class LongText { Cut, Refuse };

// Reads what a person typed into the field's place in `records`. Returns nothing when taken,
// else why not ("must be 0..255"); the caller puts the key or label in front. Nothing in
// `records` changes when refused.
std::optional<std::string> ParseField(const FieldInfo& field, std::string_view text,
                                      ModuleRecords& records, LongText longText);

}  // namespace lumetra
