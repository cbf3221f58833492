// SPDX-License-Identifier: MIT
// The property grid's rows, built from the group description: the grid's sections in its own
// order, each row named and bound to a value field by the field it mirrors.
#include "property_row_table.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "module_groups.h"

namespace lumetra::ui {

namespace {

struct GridSection {
    const char* title;
    std::int32_t shown;  // 0: the section and its rows are not built
    GroupId group;
    // The fields of the group this section shows, in the grid's order; empty: all of them.
    std::initializer_list<const char*> keys;
};

const GridSection kSections[] = {
    {"GrandMaster Information", 1, GroupId::Grandmaster, {}},
    {"Parent Information", 1, GroupId::Parent, {}},
    {"Clock Quality", 1, GroupId::ClockQuality, {}},
    {"Unit Information", 1, GroupId::Unit, {}},
    {"Clock Settings", 0, GroupId::ClockSettings, {}},
    {"Module Information", 1, GroupId::ModuleInfo, {}},
    {"Ethernet Interface", 1, GroupId::Ethernet,
     {"dhcp_enabled", "mac_address", "ip_address", "netmask", "gateway"}},
    {"Current Ethernet Interface", 1, GroupId::Ethernet,
     {"current_ip", "current_netmask", "current_gateway"}},
    {"Time Property", 1, GroupId::TimeProperties, {}},
    {"Port State", 1, GroupId::PortState, {}},
    {"Port Settings Information", 1, GroupId::PortSettings, {}},
    {"PPS Output", 0, GroupId::Pps, {}},
    {"TOD Output", 0, GroupId::Tod, {}},
    {"Clock Properties", 1, GroupId::ClockProperties, {}},
};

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
        const GroupInfo& g = Group(s.group);
        if (s.keys.size() == 0) {
            for (const FieldInfo& f : g.fields) rows.push_back(MakeRow(f.gridName, kRowItem, f.controlId, s.shown));
        } else {
            for (const char* key : s.keys) {
                const FieldInfo* f = FindField(g, key);
                if (f) rows.push_back(MakeRow(f->gridName, kRowItem, f->controlId, s.shown));
            }
        }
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
