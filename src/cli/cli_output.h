// Line-by-line JSON output of the follow modes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace lumetra::cli {

// The wall-clock time now, as "2024-05-01T12:00:00.123Z".
std::string TimestampNow();

// Prints `object` with a "timestamp" first, on one line, and flushes.
void PrintJsonLine(const nlohmann::ordered_json& object);

}  // namespace lumetra::cli
