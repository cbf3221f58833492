// The command line's connection to the module: a board instance or a serial port.
#pragma once

#include <memory>
#include <string>

#include "board_connection.h"
#include "module_channel.h"
#include "module_facade.h"
#include "clock.h"
#include "notifier.h"

namespace lumetra::cli {

struct ConnectionOptions {
    int board = 0;
    int instance = 0;
    std::string serialPort;  // empty: board mode
};

class Connection {
public:
    // `clock` paces the serial replies; it must outlive the connection.
    explicit Connection(Clock& clock) : clock_(clock) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the board or the port; on failure writes one line to standard error.
    bool Open(const ConnectionOptions& options);
    void Close();

    const ModuleTarget& Target() const { return target_; }
    // Board mode: opens the board again when the library has given up on its connection (at
    // most one open per call; loops call it once per cycle). Serial mode: Sound.
    BoardConnection::Step RecoverBoard() const;
    bool Serial() const { return target_.serial; }
    std::string Label() const { return label_; }

private:
    Clock& clock_;
    StderrNotifier notifier_;
    std::unique_ptr<CModuleChannel> channel_;
    ModuleTarget target_;
    std::unique_ptr<BoardConnection> board_;
    std::string label_;
};

}  // namespace lumetra::cli
