// Group reads over the description, and the meaning of library statuses.
#include "group_reader.h"

#include <algorithm>
#include <iterator>

#include "board_errors.h"
#include "module_channel.h"

namespace lumetra {
namespace {

// Reads a group one read at a time and turns its fields into text, and explains failures in words.
// ReadGroup fills each slot with "ERR", then hands the result of each read to NoteRead, which
// touches only the slots of that read. The slots follow the order of group.fields. The cause of a
// failure comes from LastFailure, so NoteRead has to run before another facade call can replace
// it.
struct StatusRow {
    int status;
    const char* meaning;
};
constexpr StatusRow kStatuses[] = {
    {1, "board handle is null, or the board could not be opened"},
    {2, "no memory for the board object"},
    {3, "closing the device failed"},
    {4, "board handle is null"},
    {14, "a device control request failed"},
    {17, "a required pointer argument is null"},
    {18, "invalid direction"},
    {19, "no memory for the request block"},
    {20, "the reply does not fit its record"},
};

}  // namespace

std::string StatusMeaning(int status) {
    std::string text = "status " + std::to_string(status) + ": ";
    auto it = std::find_if(std::begin(kStatuses), std::end(kStatuses),
                           [status](const StatusRow& r) { return r.status == status; });
    // The table is asked before BoardErrorText, so its wording wins where both know a status.
    if (it != std::end(kStatuses)) return text + it->meaning;
    if (const std::string board = BoardErrorText(status); !board.empty()) return text + board;
    return text + "driver status";
}

void NoteRead(const ModuleTarget& t, const GroupInfo& group, ReadId read, bool ok, GroupValues& v) {
    for (std::size_t i = 0; i < group.fields.size(); ++i) {
        const FieldInfo& f = group.fields[i];
        if (f.read != read) continue;
        v.texts[i] = ok ? FieldText(f, v.records) : "ERR";
        v.read[i] = ok;
    }
    if (ok || v.unavailable) return;
    const FacadeFailure f = LastFailure();
    ReadFailure failure{read, f.call, f.status, {}};
    failure.text = t.serial ? std::string(f.call) + ": " + ChannelStatusText(f.status)
                            : std::string(f.call) + " failed, " + StatusMeaning(f.status);
    v.failures.push_back(std::move(failure));
}

GroupValues ReadGroup(const ModuleTarget& t, const GroupInfo& group) {
    GroupValues v;
    v.texts.assign(group.fields.size(), "ERR");
    v.read.assign(group.fields.size(), false);
    for (ReadId read : group.reads) {
        // Once set, the flag stays set for the rest of the group, and NoteRead then adds no
        // failure lines. A serial target does not set it.
        v.unavailable = v.unavailable || (!t.serial && !ReadOf(read).boardHasIt);
        NoteRead(t, group, read, ReadRecords(t, read, v.records), v);
    }
    return v;
}

}  // namespace lumetra
