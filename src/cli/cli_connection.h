// SPDX-License-Identifier: MIT
// The command line's connection to the module: a board instance or a serial port.
#pragma once

#include <memory>
#include <string>

#include "clock.h"
#include "module_connection.h"

namespace lumetra::cli {

struct ConnectionOptions {
    int board = 0;
    int instance = 0;
    std::string serialPort;  // empty: through the board
};

class Connection {
public:
    // `clock` paces the serial replies; it must outlive the connection.
    explicit Connection(Clock& clock) : clock_(clock) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // What the connection these options choose can do, known before it is opened, so that
    // every refusal comes before anything is opened or sent.
    static Capabilities Offered(const ConnectionOptions& options);

    // Opens the board or the port; on failure writes one line to standard error.
    bool Open(const ConnectionOptions& options);
    void Close();

    // The open connection; only valid after Open succeeded.
    ModuleConnection& Module() const { return *module_; }
    bool Can(Capability c) const { return module_ && module_->Can(c); }
    std::string Label() const { return module_ ? module_->Label() : std::string(); }
    // Why the last Open failed, and its status (the library's, or errno on a serial port).
    const std::string& Problem() const { return problem_; }
    int OpenStatus() const { return openStatus_; }

private:
    Clock& clock_;
    std::unique_ptr<ModuleConnection> module_;
    std::string problem_;
    int openStatus_ = 0;
};

}  // namespace lumetra::cli
