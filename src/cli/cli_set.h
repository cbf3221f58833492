// "set GROUP KEY=VALUE...": write a group through the facade and check what the module took.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli_connection.h"
#include "clock.h"

namespace lumetra::cli {

struct SetOptions {
    std::string group;
    std::vector<std::string> assignments;  // KEY=VALUE
    int settleMs = 2000;                   // wait between the write and the read-back
    std::function<std::string()> readPassword;  // asked only when the MAC address changes
};

// The keys that `set` takes for a group, in table order; empty for a group it cannot write.
std::vector<std::string> WritableKeys(const std::string& group);

// Returns the exit status: 0 all taken, 1 a failed operation or a key not taken, 2 usage.
int Set(const Connection& c, const SetOptions& options, Clock& clock);

// Reads a password from the terminal without echo, or a line of standard input.
std::string ReadPasswordFromUser();

}  // namespace lumetra::cli
