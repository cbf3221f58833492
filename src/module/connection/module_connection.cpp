// SPDX-License-Identifier: MIT
// The words for an exchange's outcome, shared by every front end.
#include "module_connection.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "board_errors.h"
#include "channel_status.h"

namespace lumetra {
namespace {

// Turns an exchange's outcome into text for people. FailureText picks the wording by the kind of
// failure and hands plain library statuses to StatusMeaning. That looks in the table below first,
// then asks BoardErrorText, and ends on a general phrase, so a status without an entry still gets
// a text.
struct StatusRow {
    int status;
    const char* meaning;
};
constexpr StatusRow kStatuses[] = {
    {HORIX_ERR_BOARD, "board handle is null, or the board could not be opened"},
    {HORIX_ERR_NO_MEMORY, "no memory for the board object"},
    {HORIX_ERR_CLOSE, "closing the device failed"},
    {HORIX_ERR_CLOSE_NULL, "board handle is null"},
    {HORIX_ERR_IOCTL, "a device control request failed"},
    {HORIX_ERR_NULL_POINTER, "a required pointer argument is null"},
    {HORIX_ERR_DIRECTION, "invalid direction"},
    {HORIX_ERR_REQUEST_MEMORY, "no memory for the request block"},
    {HORIX_ERR_SIZE, "the reply does not fit its record"},
};

}  // namespace

std::string StatusMeaning(int status) {
    std::string text = "status " + std::to_string(status) + ": ";
    auto it = std::find_if(std::begin(kStatuses), std::end(kStatuses),
                           [status](const StatusRow& r) { return r.status == status; });
    if (it != std::end(kStatuses)) return text + it->meaning;
    if (const std::string board = BoardErrorText(status); !board.empty()) return text + board;
    return text + "driver status";
}

std::string FailureText(const Outcome& o) {
    if (o.Ok()) return "done";
    const std::string call = o.call;
    // Tested before the status, because an unsupported call carries status 0: Unsupported(t,
    // "unknown read") becomes "unknown read: not available on this connection".
    if (o.unsupported) return call + ": not available on this connection";
    if (o.status == Outcome::kNotSent) return "not sent: " + call + " ran out";
    // kNotSent and kRefused are handled before the transport tests because they mean the same on
    // either carrier; here `call` holds the whole text.
    if (o.status == Outcome::kRefused) return call;
    if (o.transport == Transport::Serial && o.status == ChannelStatus::kInvalidValue && o.field != nullptr) {
        // strnlen stops at the array's end, so a value that fills it without a terminator is not
        // read past.
        std::string value(o.value, strnlen(o.value, sizeof o.value));
        // The value is what the module sent: nothing of it may act on a terminal.
        for (char& c : value)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) c = '?';
        return call + ": the module sent an invalid " + o.field + " (\"" + value + "\")";
    }
    if (o.transport == Transport::Serial) return call + ": " + ChannelStatusText(o.status);
    return call + " failed, " + StatusMeaning(o.status);
}

}  // namespace lumetra
