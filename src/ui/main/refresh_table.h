// The main window's group refreshes as data: which reads, in which order, into which fields.
#pragma once

#include <span>

#include "module_facade.h"
#include "module_groups.h"

namespace lumetra::ui {

enum class RefreshOp {
    Grandmaster,
    Parent,
    Unit,
    ClockQuality,
    Ethernet,
    MacAddress,
    ModuleInfo,
    ClockSettings,
    PortSettings,
    Pps,
    Tod,
    TimeProperties,
    PortState,
    ClockProperties,
};

// One read of a refresh: the facade read and the run of its group's fields it fills.
struct RefreshRead {
    bool (*read)(const ModuleTarget&, Texts&);
    GroupId group;
    int first;  // index of the first field in the group's table
    int count;  // texts the read delivers
};

struct RefreshInfo {
    RefreshOp op;
    const char* name;  // "RefreshGrandmaster", ...
    std::span<const RefreshRead> reads;
};

// Every refresh, in the order a full refresh runs them.
std::span<const RefreshInfo> RefreshOrder();
const RefreshInfo& Refresh(RefreshOp op);

// A refresh picture and the refreshes its click runs.
struct PictureRefresh {
    int pictureId;
    RefreshOp ops[2];
    int count;
};
std::span<const PictureRefresh> PictureRefreshes();

}  // namespace lumetra::ui
