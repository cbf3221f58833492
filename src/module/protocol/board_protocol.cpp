// SPDX-License-Identifier: MIT
// The board's operations as request members and results.
#include "board_protocol.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "daemon_protocol.h"
#include "utf8_text.h"

namespace lumetra::lumetrad {
namespace {

using nlohmann::json;

// Translates board requests and results to JSON and back. For a request, BoardRequestJson writes
// the op with the members that op uses, and TakeBoardRequest checks them and fills a BoardRequest.
// For results, each writer ending in ResultJson has a reader ending in ResultFrom, which refuses a
// document with a missing or ill-typed member. Several values travel as plain arrays whose meaning
// lies only in the position, so writer and reader must change together. Apart from constant tables
// the functions share no state.
struct OpRow {
    BoardOp op;
    const char* key;
    bool changes;
};
// One row per op, searched rather than indexed, so the row order does not matter. The last column
// is what BoardOpChanges answers: false for the three reading ops, true for the rest.
constexpr OpRow kOps[] = {
    {BoardOp::Status, "status", false},          {BoardOp::Events, "events", false},
    {BoardOp::Refs, "refs", false},              {BoardOp::RefsAdd, "refs_add", true},
    {BoardOp::RefsRemove, "refs_remove", true},  {BoardOp::Reset, "reset", true},
    {BoardOp::UpdateBegin, "update_begin", true}, {BoardOp::UpdateData, "update_data", true},
    {BoardOp::UpdateTick, "update_tick", true},  {BoardOp::UpdateStop, "update_stop", true},
};
// The position carries the meaning: images[0] of a BoardRequest travels as `fpga` and images[1] as
// `firmware`.
constexpr const char* kImageKeys[] = {"fpga", "firmware"};

// Accepts only a whole non-negative number up to `most`; -1 and 1.0 are refused. The JSON library
// keeps an int stored from code as signed, even a positive one, and marks it unsigned only when
// parsing text, so an index written by BoardRequestJson must pass through text before it is read
// here. If `doc` is not an object, find returns the end and the answer is nullopt.
std::optional<std::uint64_t> Unsigned(const json& doc, const char* key, std::uint64_t most) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_unsigned()) return std::nullopt;
    const auto v = it->get<std::uint64_t>();
    if (v > most) return std::nullopt;
    return v;
}

// The pointer aims into `doc` and is valid only while that document lives unchanged. Null means
// absent or not a string; an empty string still gives a pointer.
const std::string* Text(const json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

json StampJson(const HORIX_TimeObj& t) { return {t.year, t.dayOfYear, t.hour, t.minute, t.second, t.subSecond}; }

// The six places follow StampJson: [2024, 60, 12, 30, 5, 250] gives year 2024, day 60, 12:30:05
// and sub-second 250. Parts are stored as they pass, so a refusal at the fourth leaves the first
// three changed.
bool TakeStamp(const json& doc, HORIX_TimeObj& t) {
    if (!doc.is_array() || doc.size() != 6) return false;
    uint32_t* parts[] = {&t.year, &t.dayOfYear, &t.hour, &t.minute, &t.second, &t.subSecond};
    for (std::size_t i = 0; i < 6; ++i) {
        // Compared at 64 bits before the narrowing: 4294967296 would otherwise turn into 0.
        if (!doc[i].is_number_unsigned() || doc[i].get<std::uint64_t>() > std::numeric_limits<uint32_t>::max())
            return false;
        *parts[i] = static_cast<uint32_t>(doc[i].get<std::uint64_t>());
    }
    return true;
}

json StampsJson(const EventStamps& stamps) {
    json list = json::array();
    for (const HORIX_TimeObj& t : stamps) list.push_back(StampJson(t));
    return list;
}

bool TakeStamps(const json& doc, EventStamps& stamps) {
    if (!doc.is_array() || doc.size() != stamps.size()) return false;
    for (std::size_t i = 0; i < stamps.size(); ++i)
        if (!TakeStamp(doc[i], stamps[i])) return false;
    return true;
}

template <typename T>
json OrNull(const std::optional<T>& v) {
    // An empty optional is written as null rather than left out, because TakeOptional treats a
    // missing key as an error.
    return v ? json(*v) : json(nullptr);
}

// Tells three cases apart: a missing key is false, null is true with `out` left as it was, and any
// other value must convert to T. The library throws on a wrong type, which becomes false here.
template <typename T>
bool TakeOptional(const json& doc, const char* key, std::optional<T>& out) {
    auto it = doc.find(key);
    if (it == doc.end()) return false;
    if (it->is_null()) return true;
    try {
        out = it->get<T>();
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

std::optional<Outcome> OutcomeAt(const json& doc, const char* key) {
    auto it = doc.find(key);
    return it == doc.end() ? std::nullopt : OutcomeFromJson(*it);
}

json TableJson(const RefTable& table) {
    json list = json::array();
    for (const HORIX_RS_EntryObj& e : table)
        list.push_back({{"enabled", e.enable}, {"priority", e.priority},
                        {"time_ref", FieldString(e.timeRef, sizeof e.timeRef)},
                        {"pps_ref", FieldString(e.ppsRef, sizeof e.ppsRef)}});
    return list;
}

// The field holds four bytes and a closing zero, so a five-byte name is refused rather than cut.
bool TakeName(const json& doc, const char* key, char (&field)[5]) {
    const std::string* text = Text(doc, key);
    if (text == nullptr || text->size() >= sizeof field) return false;
    // Clearing first supplies the closing zero and wipes what a longer old name left: `GPS`
    // becomes G, P, S and two zeros.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text->data(), text->size());
    return true;
}

// Needs exactly as many rows as the table has. Rows before a faulty one are already stored when
// this returns false, so the table counts only on true.
bool TakeTable(const json& doc, RefTable& table) {
    if (!doc.is_array() || doc.size() != table.size()) return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto enabled = Unsigned(doc[i], "enabled", std::numeric_limits<uint32_t>::max());
        const auto priority = Unsigned(doc[i], "priority", std::numeric_limits<uint32_t>::max());
        if (!enabled || !priority || !TakeName(doc[i], "time_ref", table[i].timeRef) ||
            !TakeName(doc[i], "pps_ref", table[i].ppsRef))
            return false;
        table[i].enable = static_cast<uint32_t>(*enabled);
        table[i].priority = static_cast<uint32_t>(*priority);
    }
    return true;
}

json VersionsJson(const VersionTexts& v) { return {{"firmware", v.firmware}, {"fpga", v.fpga}}; }

bool TakeVersions(const json& doc, VersionTexts& v) {
    const std::string* firmware = doc.is_object() ? Text(doc, "firmware") : nullptr;
    const std::string* fpga = doc.is_object() ? Text(doc, "fpga") : nullptr;
    if (firmware == nullptr || fpga == nullptr) return false;
    v = {*firmware, *fpga};
    return true;
}

// The number of an UpdateSession::Outcome is the index when writing, and the index becomes the
// Outcome when reading, so the words must keep the enum's order.
constexpr const char* kTickOutcomes[] = {"running", "finished", "failed", "stopped"};

}  // namespace

const char* BoardOpKey(BoardOp op) {
    for (const OpRow& row : kOps)
        if (row.op == op) return row.key;
    return "status";
}

std::optional<BoardOp> BoardOpFromKey(std::string_view key) {
    for (const OpRow& row : kOps)
        if (key == row.key) return row.op;
    return std::nullopt;
}

// An op without a row counts as changing, while BoardOpKey falls back to `status`; a new op
// therefore needs its row in kOps before either function can answer for it.
bool BoardOpChanges(BoardOp op) {
    for (const OpRow& row : kOps)
        if (row.op == op) return row.changes;
    return true;
}

std::string HexOf(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Taken as unsigned char: where char is signed, a byte such as 0xF0 would be negative and
    // index before the digits. 0x1F becomes `1f`.
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

// Reverses HexOf and also takes capital digits: `1F` gives 1 * 16 + 15 = 31. An empty text gives
// empty bytes, not a refusal, which update_begin needs for an image without a trailer.
std::optional<std::string> BytesOfHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

json BoardRequestJson(const BoardRequest& r) {
    json doc = {{"op", BoardOpKey(r.op)}};
    switch (r.op) {
        case BoardOp::Events:
            // Without a baseline the key is left out, not written as null, since the reader takes
            // a present key as stamps and would refuse null.
            if (r.baseline) doc["baseline"] = StampsJson(*r.baseline);
            break;
        case BoardOp::RefsAdd:
            doc["entry"] = {{"time_ref", FieldString(r.entry.timeRef, sizeof r.entry.timeRef)},
                            {"pps_ref", FieldString(r.entry.ppsRef, sizeof r.entry.ppsRef)},
                            {"priority", r.entry.priority}};
            break;
        case BoardOp::RefsRemove: doc["index"] = r.index; break;
        case BoardOp::UpdateBegin:
            for (std::size_t i = 0; i < r.images.size(); ++i) {
                const ImageAnnounce& a = r.images[i];
                // The bytes travel as hexadecimal because JSON strings must be UTF-8 and raw image
                // bytes need not be; this doubles their length.
                doc[kImageKeys[i]] = {{"name", a.name}, {"length", a.length}, {"header", HexOf(a.header)},
                                      {"trailer", HexOf(a.trailer)}};
            }
            break;
        case BoardOp::UpdateData:
            doc["image"] = kImageKeys[r.image == kFirmwareImage ? 1 : 0];
            doc["offset"] = r.offset;
            doc["data"] = HexOf(r.data);
            break;
        default: break;
    }
    return doc;
}

// The answer is the reverse of the result readers: nullopt means the request was taken, a text
// says why it was refused. `r` is filled along the way, so after a refusal it may hold the new op
// and part of its members. Start with a fresh `r`, as a missing baseline does not clear an old
// one.
std::optional<std::string> TakeBoardRequest(const json& doc, BoardRequest& r) {
    const std::string* key = Text(doc, "op");
    const std::optional<BoardOp> op = key != nullptr ? BoardOpFromKey(*key) : std::nullopt;
    if (!op)
        return std::string("op must be one of status, events, refs, refs_add, refs_remove, reset, update_begin, "
                           "update_data, update_tick, update_stop");
    r.op = *op;
    switch (r.op) {
        case BoardOp::Events:
            if (auto it = doc.find("baseline"); it != doc.end()) {
                EventStamps stamps{};
                if (!TakeStamps(*it, stamps)) return std::string("baseline must be five stamps of six numbers");
                r.baseline = stamps;
            }
            break;
        case BoardOp::RefsAdd: {
            auto entry = doc.find("entry");
            const std::string* time = entry != doc.end() && entry->is_object() ? Text(*entry, "time_ref") : nullptr;
            const std::string* pps = entry != doc.end() && entry->is_object() ? Text(*entry, "pps_ref") : nullptr;
            // `time` is non-null only when `entry` exists and is an object, so this test is what
            // allows `*entry` to be used.
            const auto priority = time != nullptr ? Unsigned(*entry, "priority", std::numeric_limits<uint32_t>::max())
                                                  : std::nullopt;
            if (time == nullptr || pps == nullptr || !priority)
                return std::string("entry must hold time_ref, pps_ref and priority");
            // MakeRefEntry takes the priority as text, hence the number is turned back into one. A
            // text it returns is a refusal and goes to the caller as it is.
            if (auto why = MakeRefEntry(*time, *pps, std::to_string(*priority), r.entry)) return why;
            break;
        }
        case BoardOp::RefsRemove: {
            const auto index = Unsigned(doc, "index", HORIX_RS_TABLE_ENTRIES - 1);
            if (!index) return "index must be 0.." + std::to_string(HORIX_RS_TABLE_ENTRIES - 1);
            r.index = static_cast<int>(*index);
            break;
        }
        case BoardOp::UpdateBegin:
            for (std::size_t i = 0; i < r.images.size(); ++i) {
                auto it = doc.find(kImageKeys[i]);
                const std::string what = kImageKeys[i];
                if (it == doc.end() || !it->is_object()) return what + " must describe the image";
                ImageAnnounce& a = r.images[i];
                const std::string* name = Text(*it, "name");
                const auto length = Unsigned(*it, "length", kMaxImageBytes);
                if (name == nullptr || name->size() > 4096)
                    return what + " name must be a text";
                if (!length) return what + " length must be 0.." + std::to_string(kMaxImageBytes);
                const std::string* header = Text(*it, "header");
                const std::string* trailer = Text(*it, "trailer");
                auto headerBytes = header ? BytesOfHex(*header) : std::nullopt;
                auto trailerBytes = trailer ? BytesOfHex(*trailer) : std::nullopt;
                // An image shorter than a full header sends all its bytes as the header, so length
                // 0 needs an empty but present `header` text.
                const std::uint64_t headerSize = std::min<std::uint64_t>(*length, kImageHeaderSize);
                // The trailer is either complete or empty: from kImageFileMin bytes on it has its
                // full size, below that it must be an empty text.
                const std::uint64_t trailerSize = *length >= kImageFileMin ? kImageTrailerSize : 0;
                if (!headerBytes || headerBytes->size() != headerSize || !trailerBytes ||
                    trailerBytes->size() != trailerSize)
                    return what + " header and trailer must be the image's first " + std::to_string(kImageHeaderSize) +
                           " and last " + std::to_string(kImageTrailerSize) + " bytes in hexadecimal";
                a.name = *name;
                a.length = *length;
                a.header = std::move(*headerBytes);
                a.trailer = std::move(*trailerBytes);
            }
            break;
        case BoardOp::UpdateData: {
            const std::string* image = Text(doc, "image");
            if (image == nullptr || (*image != kImageKeys[0] && *image != kImageKeys[1]))
                return std::string("image must be fpga or firmware");
            r.image = *image == kImageKeys[0] ? kFpgaImage : kFirmwareImage;
            const auto offset = Unsigned(doc, "offset", kMaxImageBytes);
            if (!offset) return "offset must be 0.." + std::to_string(kMaxImageBytes);
            r.offset = *offset;
            const std::string* data = Text(doc, "data");
            auto bytes = data ? BytesOfHex(*data) : std::nullopt;
            // The hex text may be well formed and still empty, so emptiness needs its own test: a
            // data request without bytes is refused.
            if (!bytes || bytes->empty()) return std::string("data must be bytes in hexadecimal");
            r.data = std::move(*bytes);
            break;
        }
        default: break;
    }
    return std::nullopt;
}

// Optional readings are written as null when absent, and the clock as one array of seven numbers
// or null. `why` is a bare list of twelve texts, so its order is the only link to the `texts`
// array in StatusResultFrom.
json StatusResultJson(const StatusResult& r) {
    const BoardStatusValues& v = r.values;
    json failures = json::array();
    for (const Outcome& o : v.failures) failures.push_back(OutcomeJson(o));
    const BoardStatusTexts& w = v.why;
    json clock = nullptr;
    if (v.clock) {
        const HORIX_TimeBcdObj& t = *v.clock;
        clock = {t.year, t.dayOfYear, t.hour, t.minute, t.second, t.millisecond, t.microsecond};
    }
    return {{"no_time_of_day", r.noTimeOfDay},
            {"clock", clock},
            {"sub_second", v.subSecond},
            {"time_scale", OrNull(v.timeScale)},
            {"time_ref", OrNull(v.timeRef)},
            {"pps_ref", OrNull(v.ppsRef)},
            {"sync", OrNull(v.sync)},
            {"holdover", OrNull(v.holdover)},
            {"free_run", OrNull(v.freeRun)},
            {"ptp_mode", OrNull(v.ptpMode)},
            {"failures", failures},
            {"why", {w.year, w.dayOfYear, w.time, w.millisecond, w.microsecond, w.timeScale, w.timeRef, w.ppsRef,
                     w.sync, w.holdover, w.freeRun, w.ptpMode}},
            {"version_read", OutcomeJson(r.versionRead)},
            {"versions", VersionsJson(r.versions)}};
}

// All or nothing: values gather in a local result, and one missing or ill-typed member gives
// nullopt. The iterators are compared with the end before use, so a new required member belongs in
// that test, ahead of its first access.
std::optional<StatusResult> StatusResultFrom(const json& doc) {
    if (!doc.is_object()) return std::nullopt;
    StatusResult r;
    BoardStatusValues& v = r.values;
    auto noTod = doc.find("no_time_of_day");
    auto sub = doc.find("sub_second");
    auto clock = doc.find("clock");
    auto failures = doc.find("failures");
    auto why = doc.find("why");
    auto versions = doc.find("versions");
    const auto versionRead = OutcomeAt(doc, "version_read");
    if (noTod == doc.end() || !noTod->is_boolean() || sub == doc.end() || !sub->is_boolean() ||
        clock == doc.end() || failures == doc.end() || !failures->is_array() || why == doc.end() ||
        !why->is_array() || why->size() != 12 || versions == doc.end() || !versionRead ||
        !TakeVersions(*versions, r.versions))
        return std::nullopt;
    r.noTimeOfDay = noTod->get<bool>();
    r.versionRead = *versionRead;
    v.subSecond = sub->get<bool>();
    if (!clock->is_null()) {
        if (!clock->is_array() || clock->size() != 7) return std::nullopt;
        HORIX_TimeBcdObj t{};
        uint32_t* parts[] = {&t.year, &t.dayOfYear, &t.hour, &t.minute, &t.second, &t.millisecond, &t.microsecond};
        for (std::size_t i = 0; i < 7; ++i) {
            if (!(*clock)[i].is_number_unsigned() || (*clock)[i].get<std::uint64_t>() > std::numeric_limits<uint32_t>::max())
                return std::nullopt;
            *parts[i] = static_cast<uint32_t>((*clock)[i].get<std::uint64_t>());
        }
        v.clock = t;
    }
    if (!TakeOptional(doc, "time_scale", v.timeScale) || !TakeOptional(doc, "time_ref", v.timeRef) ||
        !TakeOptional(doc, "pps_ref", v.ppsRef) || !TakeOptional(doc, "sync", v.sync) ||
        !TakeOptional(doc, "holdover", v.holdover) || !TakeOptional(doc, "free_run", v.freeRun) ||
        !TakeOptional(doc, "ptp_mode", v.ptpMode))
        return std::nullopt;
    for (const json& f : *failures) {
        auto o = OutcomeFromJson(f);
        if (!o) return std::nullopt;
        v.failures.push_back(*o);
    }
    BoardStatusTexts& w = v.why;
    // Pairs with `why` by position. A new text has to be added here, in the writer's list, in the
    // size test and in the loop's bound of 12.
    std::string* texts[] = {&w.year, &w.dayOfYear, &w.time, &w.millisecond, &w.microsecond, &w.timeScale,
                            &w.timeRef, &w.ppsRef, &w.sync, &w.holdover, &w.freeRun, &w.ptpMode};
    for (std::size_t i = 0; i < 12; ++i) {
        if (!(*why)[i].is_string()) return std::nullopt;
        *texts[i] = (*why)[i].get<std::string>();
    }
    return r;
}

json EventsResultJson(const EventsResult& r) {
    json events = json::array();
    for (const BoardEvent& e : r.events)
        events.push_back({{"event", e.event},
                          {"time", StampJson(e.time)},
                          {"reference", OrNull(e.reference)},
                          {"state", OrNull(e.state)},
                          {"detail_failed", e.detailFailed}});
    return {{"outcome", OutcomeJson(r.outcome)}, {"events", events}, {"stamps", StampsJson(r.stamps)}};
}

std::optional<EventsResult> EventsResultFrom(const json& doc) {
    if (!doc.is_object()) return std::nullopt;
    EventsResult r;
    const auto outcome = OutcomeAt(doc, "outcome");
    auto events = doc.find("events");
    auto stamps = doc.find("stamps");
    if (!outcome || events == doc.end() || !events->is_array() || stamps == doc.end() || !TakeStamps(*stamps, r.stamps))
        return std::nullopt;
    r.outcome = *outcome;
    for (const json& e : *events) {
        const auto number = e.is_object() ? Unsigned(e, "event", std::numeric_limits<uint32_t>::max()) : std::nullopt;
        // For an element that is no object or has no valid number both iterators become the end,
        // and the test below stops on `number` before looking at them.
        auto time = number ? e.find("time") : e.end();
        auto failed = number ? e.find("detail_failed") : e.end();
        if (!number || time == e.end() || failed == e.end() || !failed->is_boolean()) return std::nullopt;
        // Starts from what BoardEventOf gives for the number; the members carried in the document
        // are then laid over it, and a null reference or state leaves the start value.
        BoardEvent event = BoardEventOf(static_cast<uint32_t>(*number));
        if (!TakeStamp(*time, event.time) || !TakeOptional(e, "reference", event.reference) ||
            !TakeOptional(e, "state", event.state))
            return std::nullopt;
        event.detailFailed = failed->get<bool>();
        r.events.push_back(std::move(event));
    }
    return r;
}

// Carries the outcomes of the change and of the read apart, so a change that worked stays visible
// when the read failed. The table is written whatever they say.
json RefsResultJson(const RefTableChange& r) {
    return {{"change", OutcomeJson(r.change)}, {"read", OutcomeJson(r.read)}, {"table", TableJson(r.table)}};
}

std::optional<RefTableChange> RefsResultFrom(const json& doc) {
    if (!doc.is_object()) return std::nullopt;
    RefTableChange r;
    const auto change = OutcomeAt(doc, "change");
    const auto read = OutcomeAt(doc, "read");
    auto table = doc.find("table");
    if (!change || !read || table == doc.end() || !TakeTable(*table, r.table)) return std::nullopt;
    r.change = *change;
    r.read = *read;
    return r;
}

json ResetResultJson(const BoardResetResult& r) {
    return {{"reset", OutcomeJson(r.reset)}, {"version_read", OutcomeJson(r.versionRead)},
            {"versions", VersionsJson(r.versions)}};
}

// The versions must be present even when the version read failed, since ResetResultJson writes
// both texts regardless of the outcomes.
std::optional<BoardResetResult> ResetResultFrom(const json& doc) {
    if (!doc.is_object()) return std::nullopt;
    BoardResetResult r;
    const auto reset = OutcomeAt(doc, "reset");
    const auto versionRead = OutcomeAt(doc, "version_read");
    auto versions = doc.find("versions");
    if (!reset || !versionRead || versions == doc.end() || !TakeVersions(*versions, r.versions)) return std::nullopt;
    r.reset = *reset;
    r.versionRead = *versionRead;
    return r;
}

json UpdateTickResultJson(const UpdateTickResult& r) {
    return {{"outcome", kTickOutcomes[static_cast<int>(r.outcome)]},
            {"view", {{"image", r.view.image}, {"state", r.view.state}, {"state_bar", r.view.stateBar},
                      {"percent_bar", r.view.percentBar}}},
            {"problem", r.problem},
            {"reason", r.reason},
            {"sent", r.sent},
            {"cancelled", r.cancelled},
            {"not_taken", r.notTaken},
            {"versions", r.versions ? VersionsJson(*r.versions) : json(nullptr)}};
}

std::optional<UpdateTickResult> UpdateTickResultFrom(const json& doc) {
    if (!doc.is_object()) return std::nullopt;
    UpdateTickResult r;
    const std::string* outcome = Text(doc, "outcome");
    auto view = doc.find("view");
    auto cancelled = doc.find("cancelled");
    auto versions = doc.find("versions");
    const std::string* problem = Text(doc, "problem");
    const std::string* reason = Text(doc, "reason");
    const std::string* sent = Text(doc, "sent");
    if (outcome == nullptr || view == doc.end() || !view->is_object() || cancelled == doc.end() ||
        !cancelled->is_boolean() || versions == doc.end() || problem == nullptr || reason == nullptr || sent == nullptr)
        return std::nullopt;
    bool known = false;
    // Four is the length of kTickOutcomes; a fifth word there needs a larger bound. The index
    // found becomes the enum value: `failed` is entry 2.
    for (int i = 0; i < 4; ++i)
        if (*outcome == kTickOutcomes[i]) {
            r.outcome = static_cast<UpdateSession::Outcome>(i);
            known = true;
        }
    const std::string* image = Text(*view, "image");
    const std::string* state = Text(*view, "state");
    auto stateBar = view->find("state_bar");
    auto percentBar = view->find("percent_bar");
    // Any JSON integer passes for the bars, a negative one included, where Unsigned would refuse
    // it.
    if (!known || image == nullptr || state == nullptr || stateBar == view->end() || !stateBar->is_number_integer() ||
        percentBar == view->end() || !percentBar->is_number_integer())
        return std::nullopt;
    r.view = {*image, *state, stateBar->get<int>(), percentBar->get<int>()};
    r.problem = *problem;
    r.reason = *reason;
    r.sent = *sent;
    r.cancelled = cancelled->get<bool>();
    auto notTaken = doc.find("not_taken");
    if (notTaken == doc.end() || !notTaken->is_array()) return std::nullopt;
    for (const json& name : *notTaken) {
        if (!name.is_string()) return std::nullopt;
        r.notTaken.push_back(name.get<std::string>());
    }
    // The key itself was required above; null keeps `versions` empty, and any other value must
    // hold both texts.
    if (!versions->is_null()) {
        VersionTexts v;
        if (!TakeVersions(*versions, v)) return std::nullopt;
        r.versions = v;
    }
    return r;
}

}  // namespace lumetra::lumetrad
