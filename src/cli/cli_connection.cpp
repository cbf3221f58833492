// SPDX-License-Identifier: MIT
// Opens and closes the board or serial connection for one run of lumetractl.
#include "cli_connection.h"

#include <cstdio>

#include "audited_connection.h"
#include "board_module_connection.h"
#include "serial_module_connection.h"

namespace lumetra::cli {

Capabilities Connection::Offered(const ConnectionOptions& o) {
    return o.serialPort.empty() ? BoardModuleConnection::Offered() : SerialModuleConnection::Offered();
}

bool Connection::Open(const ConnectionOptions& o) {
    // Every write and command of the run is logged to the system log.
    Opened opened = AuditedConnection::Wrap(o.serialPort.empty() ? BoardModuleConnection::Open(o.board, o.instance, clock_)
                                                                 : SerialModuleConnection::Open(o.serialPort, clock_));
    if (!opened.problem.empty() || !opened.connection) {
        problem_ = opened.problem;
        openStatus_ = opened.status;
        std::fprintf(stderr, "lumetractl: %s\n", opened.problem.c_str());
        return false;
    }
    module_ = std::move(opened.connection);
    return true;
}

void Connection::Close() { module_.reset(); }

}  // namespace lumetra::cli
