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

    // Opens the board or the port; on failure writes one line to standard error.
    bool Open(const ConnectionOptions& options);
    void Close();

    // The open connection; only valid after Open succeeded.
    ModuleConnection& Module() const { return *module_; }
    bool Can(Capability c) const { return module_ && module_->Can(c); }
    std::string Label() const { return module_ ? module_->Label() : std::string(); }

private:
    Clock& clock_;
    std::unique_ptr<ModuleConnection> module_;
};

}  // namespace lumetra::cli
