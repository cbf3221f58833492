// SPDX-License-Identifier: MIT
// Rules that lumetractl checks before it opens anything: number ranges of options and what a
// connection can carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "module_connection.h"
#include "module_groups.h"

namespace lumetra::cli {

// A whole number within [min, max], blanks around allowed; nothing otherwise.
std::optional<long long> WholeNumberIn(std::string_view text, long long min, long long max);
// A decimal number of seconds within [min, max] ("0.5", "2", "1e1" is refused); nothing otherwise.
std::optional<double> SecondsIn(std::string_view text, double min, double max);
// Seconds from "90", "1.5", "90s", "15m", "2h" or "1d"; nothing for anything else (negative,
// not finite, another suffix).
std::optional<double> ParseDuration(std::string_view text);


// Why a text cannot go to the module over a connection that can do `can`, or nothing:
// valid UTF-8 without control characters everywhere; no ',' or ';' where the connection
// cannot carry them.
std::optional<std::string> TextRule(std::string_view text, Capabilities can);

// Why the value parsed into `records` for `field` cannot be carried by such a connection
// (LOCAL as the time-of-day time scale where there is no LOCAL), or nothing.
std::optional<std::string> CarriageRule(const FieldInfo& field, const ModuleRecords& records, Capabilities can);

}  // namespace lumetra::cli
