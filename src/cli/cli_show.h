// "show" and "watch": every group of the main window, as text or as JSON.
#pragma once

#include <string>
#include <vector>

#include "cli_connection.h"
#include "module_groups.h"

namespace lumetra::cli {

// Group keys from the command line; empty means every group. False (and a message) for an
// unknown key.
bool SelectGroups(const std::vector<std::string>& keys, std::vector<const GroupInfo*>& out);

// Reads the groups and prints them; returns the exit status (1 when any read failed).
int Show(const Connection& c, const std::vector<const GroupInfo*>& groups, bool json);

// Redraws the groups every `intervalSeconds` until interrupted, opening the board again when
// its connection is lost. JSON: one object per line with a timestamp.
int Watch(const Connection& c, const std::vector<const GroupInfo*>& groups, double intervalSeconds,
          bool json);

}  // namespace lumetra::cli
