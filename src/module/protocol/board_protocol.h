// SPDX-License-Identifier: MIT
// The board's own operations on lumetrad's socket: "request": "board" with an "op" (status,
// events, refs, refs_add, refs_remove, reset, and the image update as update_begin, update_data,
// update_tick and update_stop), answered by "reply": "board" with the op's result. The results carry the
// board's values and outcomes as they were read, so that a client shows them as a direct
// connection does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "board_view.h"

namespace lumetra::lumetrad {

enum class BoardOp { Status, Events, Refs, RefsAdd, RefsRemove, Reset, UpdateBegin, UpdateData, UpdateTick, UpdateStop };

// "status", "refs_add", ...
const char* BoardOpKey(BoardOp op);
std::optional<BoardOp> BoardOpFromKey(std::string_view key);
// Whether the op changes the board (and so needs the admin group).
bool BoardOpChanges(BoardOp op);

// The largest image lumetrad takes for an update.
inline constexpr std::uint64_t kMaxImageBytes = 64u << 20;
// Image bytes in one update_data line: as hexadecimal digits they stay well below the line bound.
inline constexpr std::size_t kImageChunkBytes = 6 * 1024;

// An image announced by update_begin: its name (for messages only, never opened), its length,
// and its header and trailer, which are checked before any block goes to the board.
struct ImageAnnounce {
    std::string name;
    std::uint64_t length = 0;
    std::string header;   // the first bytes, up to kImageHeaderSize
    std::string trailer;  // the last kImageTrailerSize bytes (empty when shorter than header and trailer)
};
inline constexpr int kFpgaImage = 0;
inline constexpr int kFirmwareImage = 1;

struct BoardRequest {
    BoardOp op = BoardOp::Status;
    HORIX_RS_EntryObj entry{};            // refs_add
    int index = 0;                        // refs_remove
    std::optional<EventStamps> baseline;  // events: the stamps the client last saw
    std::array<ImageAnnounce, 2> images;  // update_begin: FPGA, firmware
    int image = kFpgaImage;               // update_data
    std::uint64_t offset = 0;             // update_data: where `data` goes in the image
    std::string data;                     // update_data: the bytes
};

nlohmann::json BoardRequestJson(const BoardRequest& request);
// Takes the members of a board request from `doc`; why not when refused.
std::optional<std::string> TakeBoardRequest(const nlohmann::json& doc, BoardRequest& request);

struct BoardReply {
    BoardOp op = BoardOp::Status;
    nlohmann::json result;  // the op's result, made and read by the functions below
};

// status: the board's values, or that the module sent no time-of-day report in time.
struct StatusResult {
    bool noTimeOfDay = false;
    BoardStatusValues values;
    Outcome versionRead = Outcome::Done(Transport::Board);
    VersionTexts versions{"ERR", "ERR"};
};
nlohmann::json StatusResultJson(const StatusResult& r);
std::optional<StatusResult> StatusResultFrom(const nlohmann::json& doc);

// events: what a watcher with the client's baseline found, and the baseline after it.
struct EventsResult {
    Outcome outcome = Outcome::Done(Transport::Board);
    std::vector<BoardEvent> events;
    EventStamps stamps{};
};
nlohmann::json EventsResultJson(const EventsResult& r);
std::optional<EventsResult> EventsResultFrom(const nlohmann::json& doc);

// refs, refs_add and refs_remove: a change (ok for a plain list) and the table read.
nlohmann::json RefsResultJson(const RefTableChange& r);
std::optional<RefTableChange> RefsResultFrom(const nlohmann::json& doc);

nlohmann::json ResetResultJson(const BoardResetResult& r);
std::optional<BoardResetResult> ResetResultFrom(const nlohmann::json& doc);

// update_tick: one tick of the update as the board's owner ran it.
struct UpdateTickResult {
    UpdateSession::Outcome outcome = UpdateSession::Outcome::Running;
    UpdateSession::View view;
    std::string problem, reason;
    std::string sent;                    // what the board has of it, in words
    bool cancelled = false;
    std::vector<std::string> notTaken;   // finished: the images whose version the board does not show
    std::optional<VersionTexts> versions;  // finished, failed or stopped: the versions read afterwards
};
nlohmann::json UpdateTickResultJson(const UpdateTickResult& r);
std::optional<UpdateTickResult> UpdateTickResultFrom(const nlohmann::json& doc);

// Bytes as lowercase hexadecimal digits and back (nothing when not pairs of hex digits).
std::string HexOf(const std::string& bytes);
std::optional<std::string> BytesOfHex(const std::string& hex);

}  // namespace lumetra::lumetrad
