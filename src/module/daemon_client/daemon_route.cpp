// SPDX-License-Identifier: MIT
// Choosing between lumetrad and a direct open.
#include "daemon_route.h"

#include <cstdlib>

#include <unistd.h>

namespace lumetra {

DaemonSocket ChosenDaemonSocket() {
    const char* named = std::getenv("LUMETRA_SOCKET");
    if (named != nullptr && *named != '\0') return {named, true};
    return {kDefaultDaemonSocket, false};
}

std::optional<Opened> OpenThroughDaemon(const lumetrad::ModuleName& module, bool direct, Capabilities offered,
                                        Clock& clock, DaemonReads reads) {
    if (direct) return std::nullopt;
    const DaemonSocket socket = ChosenDaemonSocket();
    if (!socket.named && ::access(socket.path.c_str(), F_OK) != 0) return std::nullopt;
    Opened opened = DaemonModuleConnection::Open(socket.path, module, offered, clock, reads);
    // A socket the user named is used or its failure told; the default one only where it serves.
    if (!socket.named && !opened.connection) return std::nullopt;
    return opened;
}

lumetrad::ModuleName BoardModule(int board, int instance) {
    lumetrad::ModuleName m;
    m.board = static_cast<std::uint32_t>(board);
    m.instance = static_cast<std::uint32_t>(instance);
    return m;
}

lumetrad::ModuleName SerialModule(const std::string& port) {
    lumetrad::ModuleName m;
    m.serial = true;
    m.port = port;
    return m;
}

}  // namespace lumetra
