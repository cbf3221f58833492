// SPDX-License-Identifier: MIT
// lumetrad's protocol: one JSON object per line, each with "lumetrad": 1 and the request's id.
// A client asks ("request": "hello", "list", "read", "write", "command") and the daemon answers
// each request with one reply of the same id ("reply": the request's kind, or "error").
// Values travel exactly: numbers as the record holds them, addresses as dotted decimal, MACs and
// identities as colon hex, texts as UTF-8 within the field's capacity. A reply to an exchange
// carries its Outcome, so that a client words a failure as a direct connection does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "board_protocol.h"
#include "module_connection.h"
#include "module_groups.h"

namespace lumetra::lumetrad {

inline constexpr int kProtocolVersion = 1;
// The longest request line the daemon takes, its newline not counted; a longer one is refused.
inline constexpr std::size_t kMaxRequestBytes = 16 * 1024;

// A module as the command line names it: a board's instance, or a serial port by path.
struct ModuleName {
    bool serial = false;
    std::uint32_t board = 0;
    std::uint32_t instance = 0;
    std::string port;  // serial: the port's path

    bool operator==(const ModuleName&) const = default;
};

enum class RequestKind { Hello, List, Read, Write, Command, Board, Watch };

struct Request {
    std::int64_t id = 0;
    RequestKind kind = RequestKind::Hello;
    int version = kProtocolVersion;  // hello: the version the client speaks
    ModuleName module;               // read, write, command
    ReadId read = ReadId::Grandmaster;
    bool fresh = false;              // read: ask the module now rather than take the last poll
    WriteId write = WriteId::None;
    ModuleRecords records{};         // write: the values of the write's fields
    ModuleCommand command = ModuleCommand::ColdReset;
    BoardRequest board;              // board: the board's operation (board_protocol.h)
    // watch: the one module to follow (every module when empty), and whether changed values
    // are pushed besides the state events
    std::optional<ModuleName> watchModule;
    bool watchValues = true;
};

// One request line read: the request, or why it was refused and the id to answer with (null
// when the line had none that could be read).
struct ParsedRequest {
    std::optional<Request> request;
    std::string error;
    std::optional<std::int64_t> id;
};
ParsedRequest ParseRequest(std::string_view line);
// The request's line, without its newline.
std::string RequestLine(const Request& request);

// One module in the reply to "list".
struct ModuleEntry {
    ModuleName name;
    std::string label;
    bool lost = false;
    std::string downReason;
};

struct HelloReply {
    std::string user;      // who the daemon took the client for
    bool mayWrite = false;  // whether writes and commands will be taken
};
struct ListReply {
    std::vector<ModuleEntry> modules;
};
// Read, write and command: what the exchange came to; a read's values when it was ok.
struct ExchangeReply {
    Outcome outcome;
    std::optional<ReadId> read;
    ModuleRecords records{};
};
struct ErrorReply {
    std::string error;  // for people: "the request is not JSON", "writes need group lumetra-admin"
};

struct Reply {
    std::optional<std::int64_t> id;
    RequestKind kind = RequestKind::Hello;  // the request answered (not used by an error)
    std::variant<HelloReply, ListReply, ExchangeReply, ErrorReply, BoardReply> body;
};

std::string ReplyLine(const Reply& reply);
// A reply line read back: the reply, or why it could not be.
struct ParsedReply {
    std::optional<Reply> reply;
    std::string error;
};
ParsedReply ParseReply(std::string_view line);

// The names that travel: "ethernet", "mac_address", "ack_port_state", ...
const char* ReadKey(ReadId read);
const char* WriteKey(WriteId write);
const char* CommandKey(ModuleCommand command);
std::optional<ReadId> ReadFromKey(std::string_view key);
std::optional<WriteId> WriteFromKey(std::string_view key);
std::optional<ModuleCommand> CommandFromKey(std::string_view key);

// The values of the fields a read fills (or a write takes) as one object keyed by field key.
nlohmann::json ReadValues(ReadId read, const ModuleRecords& records);
nlohmann::json WriteValues(WriteId write, const ModuleRecords& records);
// Takes every field of the read or write from `values` into `records`; why not when refused
// (a field missing, unknown, of the wrong form or beyond its storage). `records` may be
// partly changed when refused.
std::optional<std::string> TakeReadValues(ReadId read, const nlohmann::json& values, ModuleRecords& records);
std::optional<std::string> TakeWriteValues(WriteId write, const nlohmann::json& values, ModuleRecords& records);

// `why` as a text that lives as long as the program, for a Refused outcome that may be kept and
// shown long after the exchange (the window shows a read's failure on another thread). The
// texts are few (lumetrad's refusals and reasons); past a thousand, one general text stands in.
const char* KeptRefusal(const std::string& why);

// Copies the fields the read fills from `from` to `to`, the rest of `to` untouched.
void CopyReadFields(ReadId read, const ModuleRecords& from, ModuleRecords& to);

nlohmann::json OutcomeJson(const Outcome& outcome);
// A module as lines name it ({"board": 0, "instance": 0} or {"serial": PATH}), and taken back
// from the "module" member of `doc`: why not when it cannot be.
nlohmann::json ModuleNameJson(const ModuleName& module);
std::optional<std::string> TakeModuleName(const nlohmann::json& doc, ModuleName& out);
// A line as a JSON object of this protocol's version; why not in `error`.
std::optional<nlohmann::json> ParseLineObject(std::string_view line, std::string& error);
std::optional<Outcome> OutcomeFromJson(const nlohmann::json& doc);

}  // namespace lumetra::lumetrad
