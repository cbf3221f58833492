// SPDX-License-Identifier: MIT
// "set GROUP KEY=VALUE...": write a group through the facade and check what the module took.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli_connection.h"
#include "clock.h"
#include "module_groups.h"

namespace lumetra::cli {

struct SetOptions {
    std::string group;
    std::vector<std::string> assignments;  // KEY=VALUE
    int settleMs = 2000;                   // wait between the write and the read-back
    std::function<std::string()> readPassword;  // asked only when the MAC address changes
};

// One key to write, read and checked.
struct Assignment {
    const FieldInfo* field = nullptr;
    std::size_t index = 0;  // in the group's fields
    std::string value;
};

// What `set` will write, every value checked.
struct SetPlan {
    const GroupInfo* group = nullptr;
    std::vector<Assignment> given;
    std::string password;  // the MAC password, when the MAC address changes
};

// The keys that `set` takes for a group, in table order; empty for a group it cannot write.
std::vector<std::string> WritableKeys(const std::string& group);

// Reads and checks every value against the group's rules and against what a connection that
// can do `can` carries, and asks for the MAC password where needed; nothing is opened.
// Returns kDone with `plan` filled, or kUsage with the refusal printed.
int PlanSet(const SetOptions& options, Capabilities can, bool json, SetPlan& plan);

// Writes the plan, waits `settleMs`, reads back. Returns 0 all taken, 1 a failed operation or a
// key not taken.
int Set(const Connection& c, const SetPlan& plan, int settleMs, bool json, Clock& clock);

// Reads a password from the terminal without echo, or a line of standard input. The terminal
// gets its echo back on every way out, a signal included (which then ends the program).
std::string ReadPasswordFromUser();

}  // namespace lumetra::cli
