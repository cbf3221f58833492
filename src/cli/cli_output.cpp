// SPDX-License-Identifier: MIT
// Timestamps, JSON documents and lines, failures and refusals.
#include "cli_output.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

// The reason of the first failed write to standard output, kept for the exit.
int outputError = 0;

}  // namespace

// The stream's error flag stays set, so a write that failed earlier makes this false even when the
// flush itself succeeds.
bool FlushOutput() {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
    // The first reason wins. EIO stands in when errno holds none, so that a failure never leaves
    // outputError at zero.
    if (outputError == 0) outputError = errno != 0 ? errno : EIO;
    return false;
}

// True means the stream took all the bytes, which may still sit in its buffer; a full disk can
// show up only at FlushOutput.
bool PutOutput(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
    if (outputError == 0) outputError = errno != 0 ? errno : EIO;
    return false;
}

// The stream's own flag also covers printf calls whose result was not looked at and that no flush
// has recorded yet.
bool OutputFailed() { return outputError != 0 || std::ferror(stdout) != 0; }

int CheckedExit(int status) {
    // Without this, a stale errno from an unrelated call could be recorded by FlushOutput as the
    // reason.
    errno = 0;
    if (FlushOutput() && outputError == 0) return status;
    std::fprintf(stderr, "lumetractl: cannot write standard output: %s\n", std::strerror(outputError));
    return status == kDone ? kFailed : status;
}

std::string TimestampNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Taken from the same `now` as the seconds, so both parts describe one instant: 5123 ms since
    // the epoch gives 123.
    const long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // Written over strftime's terminator at `n`; the padding keeps three digits, so 7 ms becomes
    // ".007Z".
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", ms);
    return text;
}

void PrintJsonLine(const Json& object) {
    Json line = Json::object();
    line["timestamp"] = TimestampNow();
    // A "timestamp" key in `object` would replace the value set above but keep its first place.
    for (const auto& [key, value] : object.items()) line[key] = value;
    // Texts from the board may hold any bytes: replace what is not UTF-8 rather than fail.
    std::printf("%s\n", line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    FlushOutput();
}

void PrintDocument(const Json& doc) {
    std::printf("%s\n", doc.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    FlushOutput();
}

std::string PlainFieldText(const FieldInfo& f, const ModuleRecords& r) {
    if (f.type != ValueType::Address || !f.access.bytes) return FieldText(f, r);
    ModuleRecords copy = r;  // byte fields are reached through a writable view
    return PlainAddressText(f.access.bytes(copy).data());
}

std::string PlainFieldText(const FieldInfo& f, const GroupValues& v, std::size_t i) {
    // A field that was not read keeps the text the group read stored for it, as do all types other
    // than addresses.
    if (f.type != ValueType::Address || i >= v.read.size() || !v.read[i]) return v.texts[i];
    return PlainFieldText(f, v.records);
}

Json ErrorJson(const Outcome& o) {
    // A null `call` becomes an empty string, since a JSON string cannot be built from a null
    // pointer.
    return {{"call", o.call != nullptr ? o.call : ""}, {"status", o.status}, {"message", FailureText(o)}};
}

int Refuse(bool json, const std::string& subject, const std::string& rule) {
    std::fprintf(stderr, "lumetractl: %s %s; nothing sent\n", TerminalSafe(subject).c_str(),
                 TerminalSafe(rule).c_str());
    // The JSON carries the texts as given; only the line for the terminal goes through
    // TerminalSafe.
    if (json) PrintDocument({{"refused", {{"subject", subject}, {"rule", rule}}}});
    return kUsage;
}

}  // namespace lumetra::cli
