// SPDX-License-Identifier: MIT
// The property grid's rows, built from the group description: the grid's sections in its own
// order, each row named and bound to a value field by the field it mirrors.
#include "property_row_table.h"

#include <cstring>
#include <vector>

#include "module_groups.h"

namespace lumetra::ui {

namespace {

// Which of its group's fields a section shows, in the group's order.
enum class SectionFields {
    All,
    Settings,  // the ones a write takes: the interface as configured
    Current,   // the read-only ones: the interface as it runs
};

struct GridSection {
    const char* title;
    std::int32_t shown;  // 0: the section and its rows are not built
    GroupId group;
    SectionFields fields;
};

const GridSection kSections[] = {
    {"GrandMaster Information", 1, GroupId::Grandmaster, SectionFields::All},
    {"Parent Information", 1, GroupId::Parent, SectionFields::All},
    {"Clock Quality", 1, GroupId::ClockQuality, SectionFields::All},
    {"Unit Information", 1, GroupId::Unit, SectionFields::All},
    {"Clock Settings", 0, GroupId::ClockSettings, SectionFields::All},
    {"Module Information", 1, GroupId::ModuleInfo, SectionFields::All},
    {"Ethernet Interface", 1, GroupId::Ethernet, SectionFields::Settings},
    {"Current Ethernet Interface", 1, GroupId::Ethernet, SectionFields::Current},
    {"Time Property", 1, GroupId::TimeProperties, SectionFields::All},
    {"Port State", 1, GroupId::PortState, SectionFields::All},
    {"Port Settings Information", 1, GroupId::PortSettings, SectionFields::All},
    {"PPS Output", 0, GroupId::Pps, SectionFields::All},
    {"TOD Output", 0, GroupId::Tod, SectionFields::All},
    {"Clock Properties", 1, GroupId::ClockProperties, SectionFields::All},
};

bool Shows(SectionFields which, const FieldInfo& f) {
    switch (which) {
        case SectionFields::All: return true;
        case SectionFields::Settings: return f.write != WriteId::None;
        case SectionFields::Current: return f.write == WriteId::None;
    }
    return false;
}

PropertyRow MakeRow(const char* text, PropertyRowKind kind, std::int32_t controlId, std::int32_t shown) {
    PropertyRow row{};
    std::strncpy(row.text, text, sizeof row.text - 1);
    row.kind = kind;
    row.controlId = controlId;
    row.shown = shown;
    return row;
}

std::vector<PropertyRow> BuildRows() {
    std::vector<PropertyRow> rows;
    for (const GridSection& s : kSections) {
        rows.push_back(MakeRow(s.title, kRowGroup, 0, s.shown));
        for (const FieldInfo& f : Group(s.group).fields)
            if (Shows(s.fields, f)) rows.push_back(MakeRow(f.gridName, kRowItem, f.controlId, s.shown));
    }
    rows.push_back(MakeRow("", kRowGroup, 0, 0));
    return rows;
}

}  // namespace

std::span<const PropertyRow> PropertyRowTable() {
    static const std::vector<PropertyRow> rows = BuildRows();
    return rows;
}

}  // namespace lumetra::ui
