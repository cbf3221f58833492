// SPDX-License-Identifier: MIT
// What lumetractl prints for scripts: JSON documents and lines, failures and refusals.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "group_reader.h"
#include "module_connection.h"
#include "module_groups.h"

namespace lumetra::cli {

using Json = nlohmann::ordered_json;

// The exit statuses of every command.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;  // the module or the board failed or disagreed
inline constexpr int kUsage = 2;   // refused before anything was opened or sent

// Flushes standard output; false when a write to it failed, now or before (the first reason
// is kept for CheckedExit). Following commands flush after every record and stop on false.
bool FlushOutput();
// Writes `text` to standard output; false when it failed (the reason kept as for FlushOutput).
// For long texts, whose write can fail before any flush.
bool PutOutput(std::string_view text);
// Whether a write to standard output has failed so far.
bool OutputFailed();
// The exit status once everything printed is flushed: a failed write to standard output (a
// full disk, a closed descriptor) turns a done command into a failed one (1), with the
// system's reason on standard error; other statuses stay.
int CheckedExit(int status);

// The wall-clock time now, as "2024-05-01T12:00:00.123Z".
std::string TimestampNow();

// Prints `object` with a "timestamp" first, on one line, and flushes (following commands).
void PrintJsonLine(const Json& object);
// Prints one JSON document and flushes. Invalid UTF-8 from a board is replaced, never fatal.
void PrintDocument(const Json& doc);

// A field's value as lumetractl shows it to people and scripts: as the group description
// writes it, except addresses, which go without leading zeros ("192.168.1.10"): ping and
// getent read a zero-padded octet as octal.
std::string PlainFieldText(const FieldInfo& field, const ModuleRecords& records);
// The same for field `i` of a group read: "ERR" where its read failed.
std::string PlainFieldText(const FieldInfo& field, const GroupValues& values, std::size_t i);

// A failed call for the "errors" array: {"call": ..., "status": ..., "message": ...}.
Json ErrorJson(const Outcome& outcome);

// A usage error: one line "lumetractl: SUBJECT RULE; nothing sent" on standard error and, for
// JSON, {"refused": {"subject": ..., "rule": ...}} on standard output. Returns kUsage.
int Refuse(bool json, const std::string& subject, const std::string& rule);

}  // namespace lumetra::cli
