// SPDX-License-Identifier: MIT
// What lumetractl prints for scripts: JSON documents and lines, failures and refusals.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "module_connection.h"

namespace lumetra::cli {

using Json = nlohmann::ordered_json;

// The exit statuses of every command.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;  // the module or the board failed or disagreed
inline constexpr int kUsage = 2;   // refused before anything was opened or sent

// The wall-clock time now, as "2024-05-01T12:00:00.123Z".
std::string TimestampNow();

// Prints `object` with a "timestamp" first, on one line, and flushes (following commands).
void PrintJsonLine(const Json& object);
// Prints one JSON document and flushes. Invalid UTF-8 from a board is replaced, never fatal.
void PrintDocument(const Json& doc);

// A failed call for the "errors" array: {"call": ..., "status": ..., "message": ...}.
Json ErrorJson(const Outcome& outcome);

// A usage error: one line "lumetractl: SUBJECT RULE; nothing sent" on standard error and, for
// JSON, {"refused": {"subject": ..., "rule": ...}} on standard output. Returns kUsage.
int Refuse(bool json, const std::string& subject, const std::string& rule);

}  // namespace lumetra::cli
