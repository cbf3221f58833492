// SPDX-License-Identifier: MIT
// The boards' modules and their owners.
#include "board_modules.h"

#include <algorithm>

#include "board_discovery.h"
#include "board_module_connection.h"

namespace lumetra::lumetrad {
namespace {

// Board `index`, instance `instance`; when the board cannot be opened, a connection that is down
// and opens the board on a later poll, so that a board whose service starts after lumetrad is
// served once it is there.
Opened OpenBoard(int index, std::uint32_t instance) {
    Opened opened = BoardModuleConnection::Open(index, static_cast<int>(instance));
    if (opened.connection) return opened;
    const std::string label = std::to_string(index) + "-" + std::to_string(instance);
    opened.connection = std::make_unique<BoardModuleConnection>(BoardModuleConnection::DeviceName(index), label,
                                                                nullptr, static_cast<int>(instance));
    return opened;
}

std::uint32_t InstancesOf(int index) {
    Opened opened = BoardModuleConnection::Open(index, 0);
    if (!opened.connection) return 1;
    std::uint32_t count = 0;
    if (!opened.connection->CountInstances(count)) count = 1;
    opened.connection->Close();
    return std::clamp<std::uint32_t>(count, 1, kMaxInstancesPerBoard);
}

}  // namespace

std::vector<int> BoardsOfDeviceDir(std::string& problem) {
    const std::string dir = exporter::DefaultDeviceDir();
    bool dirOk = true;
    std::vector<int> boards = exporter::FindBoards(dir, &dirOk);
    if (!dirOk) problem = "cannot read the device dir " + dir;
    return boards;
}

std::vector<std::unique_ptr<ModuleOwner>> OwnersOfBoard(int index, std::chrono::milliseconds interval) {
    std::vector<std::unique_ptr<ModuleOwner>> owners;
    const std::uint32_t count = InstancesOf(index);
    for (std::uint32_t instance = 0; instance < count; ++instance)
        owners.push_back(std::make_unique<ModuleOwner>(
            ModuleName{false, static_cast<std::uint32_t>(index), instance, ""},
            [index, instance] { return OpenBoard(index, instance); }, interval));
    return owners;
}

}  // namespace lumetra::lumetrad
