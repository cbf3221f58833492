// SPDX-License-Identifier: MIT
// "show" and "watch": every group of the main window, as text or as JSON.
#pragma once

#include <string>
#include <vector>

#include "cli_connection.h"
#include "clock.h"
#include "cli_output.h"
#include "group_reader.h"
#include "module_groups.h"

namespace lumetra::cli {

// Group keys from the command line; empty means every group, and a group named twice is taken
// once. kUsage (and the refusal printed) for an unknown key, else kDone.
int SelectGroups(const std::vector<std::string>& keys, bool json, std::vector<const GroupInfo*>& out);

// A group's values for scripts: flags as booleans, numbers as numbers, codes as their text
// with the number beside it in KEY_code, null where the read failed.
Json GroupJson(const GroupInfo& g, const GroupValues& v);
// One failed read of a group for an "errors" array.
Json GroupErrorJson(const GroupInfo& g, const ReadFailure& f);

// Reads the groups and prints them; returns the exit status (1 when any read failed).
int Show(const Connection& c, const std::vector<const GroupInfo*>& groups, bool json);

struct WatchOptions {
    double intervalSeconds = 1.0;  // at least 0.1
    long long count = 0;           // refreshes before it ends; 0: until interrupted
};

// Redraws the groups every interval until interrupted (or `count` refreshes), opening the
// board again when its connection is lost. JSON: one object per line with a timestamp.
// Returns 0, or 1 when a counted run had a failed read.
int Watch(const Connection& c, const std::vector<const GroupInfo*>& groups, const WatchOptions& options,
          bool json, Clock& clock);

}  // namespace lumetra::cli
