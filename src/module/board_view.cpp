// Board status, versions, event lines, reference table and image upload for the viewer
// and the command line.
#include "board_view.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "value_texts.h"

namespace lumetra {
namespace {

// Stands in for any single value that could not be read, so a display keeps its place filled while
// the other values still show.
constexpr const char* kErr = "ERR";
// The reference table the board works with (the others are the stored and the default one).
constexpr uint32_t kWorkingTable = 2;

// `digits` is a minimum width, padded with zeros: Hex(0x45, 3) gives "045". The buffer holds at
// most 15 characters, enough for the 8 digits a 32-bit value can need.
std::string Hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// One watched event kind: its key and line, and the follow-up read that gives its detail.
struct EventKind {
    const char* key;
    const char* what;
    // Null when the kind has no follow-up read; TickEvents tests for that before it calls.
    bool (*detail)(HORIX_BoardObj*, BoardEvent&);  // false: the read failed
};

// The board's timestamp says only when the reference changed. The name is fetched afterwards, so
// it is the one in use at this read, which may be newer than the event.
bool TimeRefDetail(HORIX_BoardObj* b, BoardEvent& e) {
    HORIX_SS_RefObj r{};
    if (HORIX_SS_getRef(b, &r) != 0) return false;
    // A name that fills the field has no closing zero, so the length is bounded by the field's
    // size.
    e.reference = std::string(r.timeRef, strnlen(r.timeRef, sizeof r.timeRef));
    return true;
}
bool PpsRefDetail(HORIX_BoardObj* b, BoardEvent& e) {
    HORIX_SS_RefObj r{};
    if (HORIX_SS_getRef(b, &r) != 0) return false;
    e.reference = std::string(r.ppsRef, strnlen(r.ppsRef, sizeof r.ppsRef));
    return true;
}
// Shared by the two yes/no kinds, which differ only in the getter passed as `read`. Any non-zero
// value counts as on; after a failed read `state` stays unset and Line leaves that part out.
bool StateDetail(HORIX_BoardObj* b, BoardEvent& e, int (*read)(HORIX_BoardObj*, uint32_t*)) {
    uint32_t v = 0;
    if (read(b, &v) != 0) return false;
    e.state = v != 0;
    return true;
}
bool SyncDetail(HORIX_BoardObj* b, BoardEvent& e) { return StateDetail(b, e, HORIX_SS_getSync); }
bool HoldoverDetail(HORIX_BoardObj* b, BoardEvent& e) { return StateDetail(b, e, HORIX_SS_getHoldover); }

// Row i belongs to kEvents[i] of EventWatcher. TickEvents pairs them by index alone, so order and
// number must change in both places together.
constexpr EventKind kEventKinds[] = {
    {"time_reference", "Time reference changed", TimeRefDetail},
    {"pps_reference", "PPS reference changed", PpsRefDetail},
    {"sync_state", "Sync State changed", SyncDetail},
    {"holdover_state", "Holdover state changed", HoldoverDetail},
    {"holdover_entry", "Entry into holdover", nullptr},
};

// Sub-seconds count too: two occurrences within the same second are still different events.
bool SameTime(const HORIX_TimeObj& a, const HORIX_TimeObj& b) {
    return a.year == b.year && a.dayOfYear == b.dayOfYear && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.subSecond == b.subSecond;
}

// Most significant byte first, whatever the host's byte order: 00 00 01 02 gives 258. Each shifted
// byte is widened to unsigned first, so a high top byte never lands in the sign bit of an int.
uint32_t LoadBe32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

constexpr CodeText kImageKinds[] = {{0, "Run-time firmware image"}, {1, "Run-time FPGA image"}};
constexpr CodeText kUpdateStates[] = {{0, "Idle"},    {1, "Download"},  {2, "CRC Ram"},
                                      {3, "Erase"},   {4, "Program"},   {5, "CRC Flash"},
                                      {6, "Failed"}};

// A code without a row is still shown rather than hidden: update state 7 becomes "00000007".
std::string TableText(std::span<const CodeText> rows, uint32_t code) {
    for (const auto& r : rows)
        if (static_cast<uint32_t>(r.code) == code) return r.text;
    return Hex(code, 8);
}

}  // namespace

// The range is tested before the cast, so a code too large for an int never reaches the table
// lookup.
std::string TimeScaleText(uint32_t code) {
    return code <= 3 ? CodeToText(kTodTimescaleSet, static_cast<int>(code)) : "Unknown";
}

std::string PtpModeText(uint32_t mode) {
    switch (mode) {
        case 0: return "Slave Only";
        case 1: return "Master Only";
        case 2: return "Ord./Dyn. Clock";
        default: return "---";
    }
}

// Takes the decimal digits from the lowest four bits upwards: 0x365 is 5 + 6*10 + 3*100 = 365. One
// digit above 9, as in 0x3A5, makes the whole value invalid. Eight digits give at most 99999999,
// which fits an int.
std::optional<int> BcdValue(uint32_t bcd) {
    int value = 0, scale = 1;
    for (int digit = 0; digit < 8; ++digit, bcd >>= 4) {
        const uint32_t d = bcd & 0xFu;
        if (d > 9) return std::nullopt;
        value += static_cast<int>(d) * scale;
        if (digit < 7) scale *= 10;
    }
    return value;
}

// Each board value is read on its own: a failed call leaves its field unset and adds an entry to
// `failures`, and the reads after it still run. Without a board only the clock, time scale and
// references are filled, so StatusTexts shows "ERR" for the flags and the PTP mode.
BoardStatusValues ReadBoardStatusValues(ModuleConnection& c) {
    BoardStatusValues s;
    const std::optional<BoardAccess> board = c.Board();
    if (!board) {
        // The module's time-of-day report: always there, without sub-second parts.
        const TimeOfDay tod = c.LastTimeOfDay().value_or(TimeOfDay{});
        // Milliseconds and microseconds stay zero here. `subSecond` is set only after a board
        // clock read, which lets a caller tell these zeros from measured ones.
        HORIX_TimeBcdObj clock{};
        clock.year = static_cast<uint32_t>(tod.year);
        clock.dayOfYear = static_cast<uint32_t>(tod.dayOfYear);
        clock.hour = static_cast<uint32_t>(tod.hour);
        clock.minute = static_cast<uint32_t>(tod.minute);
        clock.second = static_cast<uint32_t>(tod.second);
        s.clock = clock;
        s.timeScale = static_cast<uint32_t>(tod.timescale);
        s.timeRef = tod.lock;
        s.ppsRef = tod.extra;
        return s;
    }
    HORIX_BoardObj* const b = board->board;
    // The library call is an argument, so it has already run when its status arrives here. The
    // result says whether the value it wrote may be used.
    const auto note = [&s](const char* call, int rc) {
        if (rc != 0) s.failures.push_back(Outcome::Failed(Transport::Board, call, rc));
        return rc == 0;
    };
    HORIX_TimeBcdObj bcd{};
    if (note("HORIX_CS_getTimeBcd", HORIX_CS_getTimeBcd(b, &bcd))) {
        s.clock = bcd;
        s.subSecond = true;
    }
    uint32_t scale = 0;
    if (note("HORIX_CS_getTimeScale", HORIX_CS_getTimeScale(b, &scale))) s.timeScale = scale;
    HORIX_SS_RefObj ref{};
    if (note("HORIX_SS_getRef", HORIX_SS_getRef(b, &ref))) {
        s.timeRef = std::string(ref.timeRef, strnlen(ref.timeRef, sizeof ref.timeRef));
        s.ppsRef = std::string(ref.ppsRef, strnlen(ref.ppsRef, sizeof ref.ppsRef));
    }
    // One variable serves four reads. It is copied only after its own call succeeded, so a value
    // left by the previous read is never taken for the next one.
    uint32_t v = 0;
    if (note("HORIX_SS_getSync", HORIX_SS_getSync(b, &v))) s.sync = v;
    if (note("HORIX_SS_getHoldover", HORIX_SS_getHoldover(b, &v))) s.holdover = v;
    if (note("HORIX_SS_getFreeRun", HORIX_SS_getFreeRun(b, &v))) s.freeRun = v;
    if (note("HORIX_PTR_getMode", HORIX_PTR_getMode(b, board->instance, &v))) s.ptpMode = v;
    return s;
}

// Makes no board calls: it only formats what was read before, so one reading can serve both as
// values and as texts.
BoardStatusTexts StatusTexts(const BoardStatusValues& v) {
    BoardStatusTexts s;
    if (v.clock) {
        const HORIX_TimeBcdObj& t = *v.clock;
        // The board's clock fields are BCD, so their hexadecimal digits already are the decimal
        // ones: 0x045 prints as day "045" with no conversion.
        s.year = Hex(t.year, 4);
        s.dayOfYear = Hex(t.dayOfYear, 3);
        s.time = Hex(t.hour, 2) + ":" + Hex(t.minute, 2) + ":" + Hex(t.second, 2);
        s.millisecond = Hex(t.millisecond, 3);
        s.microsecond = Hex(t.microsecond, 3);
    } else {
        s.year = s.dayOfYear = s.time = s.millisecond = s.microsecond = kErr;
    }
    s.timeScale = v.timeScale ? TimeScaleText(*v.timeScale) : kErr;
    s.timeRef = v.timeRef.value_or(kErr);
    s.ppsRef = v.ppsRef.value_or(kErr);
    // Keeps "off" apart from "not read": a 0 that was read goes through FlagText, an unset value
    // becomes "ERR".
    const auto flag = [](const std::optional<uint32_t>& f) {
        return f ? std::string(FlagText(static_cast<int>(*f))) : std::string(kErr);
    };
    s.sync = flag(v.sync);
    s.holdover = flag(v.holdover);
    s.freeRun = flag(v.freeRun);
    s.ptpMode = v.ptpMode ? PtpModeText(*v.ptpMode) : kErr;
    return s;
}

BoardStatusTexts ReadBoardStatus(ModuleConnection& c) { return StatusTexts(ReadBoardStatusValues(c)); }

// Both texts are set to "ERR" first and replaced together only after both reads succeeded, so a
// caller never gets one real version beside one failed one. A failed firmware read ends it before
// the FPGA is asked.
Outcome ReadVersionsChecked(ModuleConnection& c, VersionTexts& versions) {
    versions = {kErr, kErr};
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the board's image versions (board only)");
    char fw[4]{}, fpga[4]{};
    // The library takes the kind by address, hence the named constants.
    const uint32_t firmwareKind = HORIX_IMAGE_FIRMWARE, fpgaKind = HORIX_IMAGE_FPGA;
    if (const int rc = HORIX_FS_getVersion(board->board, &firmwareKind, fw); rc != 0)
        return Outcome::Failed(Transport::Board, "HORIX_FS_getVersion", rc);
    if (const int rc = HORIX_FS_getVersion(board->board, &fpgaKind, fpga); rc != 0)
        return Outcome::Failed(Transport::Board, "HORIX_FS_getVersion", rc);
    // Four characters; a zero byte ends the text.
    versions = {std::string(fw, strnlen(fw, 4)), std::string(fpga, strnlen(fpga, 4))};
    return Outcome::Done(Transport::Board);
}

// The outcome is dropped on purpose of display: a failure is visible only as "ERR" in both texts.
VersionTexts ReadVersions(ModuleConnection& c) {
    VersionTexts v;
    ReadVersionsChecked(c, v);
    return v;
}

// Call this before the first tick: what the board recorded earlier then counts as known and is not
// reported as new. The first failed read ends the loading, and the entries after it keep what they
// held.
void EventWatcher::LoadBaseline(ModuleConnection& c) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return;
    for (std::size_t i = 0; i < kEvents.size(); ++i)
        if (HORIX_SS_getTimestamp(board->board, kEvents[i], &baseline_[i]) != 0) return;
}

// Gives, for example, "2030/045 07:08:09 : Time reference changed -> GPS". The reference and state
// parts are added only when set, so a failed detail read leaves the line ending after the event's
// words.
std::string BoardEvent::Line() const {
    char buf[255];
    std::snprintf(buf, sizeof buf, "%04d/%03d %02d:%02d:%02d : %s", static_cast<int>(time.year),
                  static_cast<int>(time.dayOfYear), static_cast<int>(time.hour),
                  static_cast<int>(time.minute), static_cast<int>(time.second), what);
    std::string line = buf;
    if (reference) line += " -> " + *reference;
    if (state) line += std::string(" -> State ") + FlagText(*state ? 1 : 0);
    return line;
}

// Works in two passes. All timestamps are read before any baseline moves, so a failed read returns
// no events and loses none: the changes are found again on the next tick.
Outcome EventWatcher::TickEvents(ModuleConnection& c, std::vector<BoardEvent>& events) {
    events.clear();
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the board's events (board only)");
    std::array<HORIX_TimeObj, 5> fresh{};
    for (std::size_t i = 0; i < kEvents.size(); ++i)
        if (const int rc = HORIX_SS_getTimestamp(board->board, kEvents[i], &fresh[i]); rc != 0)
            return Outcome::Failed(Transport::Board, "HORIX_SS_getTimestamp", rc);
    for (std::size_t i = 0; i < kEvents.size(); ++i) {
        // Only a changed time counts, so a kind yields at most one event per tick, however often
        // it occurred in between.
        if (SameTime(fresh[i], baseline_[i])) continue;
        BoardEvent e;
        e.event = kEvents[i];
        e.key = kEventKinds[i].key;
        e.what = kEventKinds[i].what;
        e.time = fresh[i];
        // A failed detail read does not drop the event, it only marks it. The baseline moves on
        // below all the same, so the detail is not asked for again.
        if (kEventKinds[i].detail != nullptr) e.detailFailed = !kEventKinds[i].detail(board->board, e);
        events.push_back(std::move(e));
        baseline_[i] = fresh[i];
    }
    return Outcome::Done(Transport::Board);
}

// An empty list means either no change or a failed read. A caller that must tell them apart uses
// TickEvents.
std::vector<std::string> EventWatcher::Tick(ModuleConnection& c) {
    std::vector<BoardEvent> events;
    TickEvents(c, events);
    std::vector<std::string> lines;
    for (const BoardEvent& e : events) lines.push_back(e.Line());
    return lines;
}

// Columns are padded and names cut to four characters: index 0, enabled, priority 1, "GPS" and
// "PPS" give "0   | EN  | 1   | GPS  | PPS ". Only an `enable` of exactly 1 shows as EN.
std::string RefTableLine(int index, const HORIX_RS_EntryObj& e) {
    // The strings built as arguments below live until the snprintf statement ends, so their
    // c_str() pointers hold while it reads them.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-3d | %s%-3d | %-4.4s | %-4.4s", index,
                  e.enable == 1 ? "EN  | " : "DIS | ", static_cast<int>(e.priority),
                  std::string(e.timeRef, strnlen(e.timeRef, sizeof e.timeRef)).c_str(),
                  std::string(e.ppsRef, strnlen(e.ppsRef, sizeof e.ppsRef)).c_str());
    return buf;
}

Outcome ReadRefTable(ModuleConnection& c, std::array<HORIX_RS_EntryObj, HORIX_RS_TABLE_ENTRIES>& table) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the reference table (board only)");
    const uint32_t selector = kWorkingTable;
    // The library gets only a pointer to the first entry, so the array must have room for the full
    // HORIX_RS_TABLE_ENTRIES.
    const int rc = HORIX_RS_getTable(board->board, &selector, table.data());
    return rc == 0 ? Outcome::Done(Transport::Board) : Outcome::Failed(Transport::Board, "HORIX_RS_getTable", rc);
}

// The list is emptied first, so after a false it holds no lines of an earlier read. Disabled
// entries get a line too.
bool ReadRefTableLines(ModuleConnection& c, std::vector<std::string>& lines) {
    lines.clear();
    std::array<HORIX_RS_EntryObj, HORIX_RS_TABLE_ENTRIES> table{};
    if (!ReadRefTable(c, table)) return false;
    for (int i = 0; i < HORIX_RS_TABLE_ENTRIES; ++i)
        lines.push_back(RefTableLine(i, table[static_cast<std::size_t>(i)]));
    return true;
}

namespace {

// Reference names travel as 4 bytes on the board: plain ASCII only, so that what the user sees
// is what the board holds. An entry without a time reference is refused by the board; one
// without a PPS reference is taken.
std::optional<std::string> CheckRefName(const char* what, std::string_view name, bool required) {
    // Bytes of multi-byte UTF-8 characters fail here whether char is signed or not: they are
    // either below 0x20 or above 0x7E. An empty name passes, which is why `required` is tested
    // separately.
    const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
        return c >= 0x20 && c <= 0x7E;
    });
    if (name.size() > 4 || !printable)
        return std::string(what) + " must be at most 4 printable ASCII characters";
    if (required && name.empty()) return std::string(what) + " must not be empty";
    return std::nullopt;
}

}  // namespace

// Returns the reason for a refusal, or nothing on success. `out` is written only at the end, so
// refused input leaves it as it was.
std::optional<std::string> MakeRefEntry(std::string_view time, std::string_view pps,
                                        std::string_view priority, HORIX_RS_EntryObj& out) {
    if (auto why = CheckRefName("time reference name", time, true)) return why;
    if (auto why = CheckRefName("PPS reference name", pps, false)) return why;
    // The range is checked on the wide value, before the cast: 4294967296 would otherwise become
    // priority 0. Text that is no number gets the same message.
    const auto value = ParseInteger(priority);
    if (!value || *value < 0 || *value > static_cast<long long>(UINT32_MAX))
        return "priority must be a whole number 0.." + std::to_string(UINT32_MAX);
    HORIX_RS_EntryObj e{};
    e.enable = 1;
    e.priority = static_cast<uint32_t>(*value);
    CopyText(e.timeRef, sizeof e.timeRef, time);
    CopyText(e.ppsRef, sizeof e.ppsRef, pps);
    out = e;
    return std::nullopt;
}

namespace {

Outcome BoardStatus(const char* call, int status) {
    return status == 0 ? Outcome::Done(Transport::Board) : Outcome::Failed(Transport::Board, call, status);
}

}  // namespace

// The entry goes out as given; the checks on names and priority are in MakeRefEntry, which should
// build it.
Outcome AddRefEntry(ModuleConnection& c, const HORIX_RS_EntryObj& entry) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the reference table (board only)");
    return BoardStatus("HORIX_RS_addEntry", HORIX_RS_addEntry(board->board, &entry));
}

// `index` must not be negative: the cast would turn -1 into 4294967295.
Outcome RemoveRefEntry(ModuleConnection& c, int index) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the reference table (board only)");
    return BoardStatus("HORIX_RS_deleteEntry", HORIX_RS_deleteEntry(board->board, static_cast<uint32_t>(index)));
}

Outcome ResetBoard(ModuleConnection& c) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the board reset (board only)");
    const uint32_t argument = 0;
    return BoardStatus("HORIX_SS_reset", HORIX_SS_reset(board->board, &argument));
}

std::string ImageKindText(uint32_t kind) { return TableText(kImageKinds, kind); }

std::string UpdateStateText(uint32_t state) { return TableText(kUpdateStates, state); }

namespace {

// Reads exactly `n` bytes at `offset` (fewer only at the end of the file); -1 on an error.
ssize_t ReadAt(int fd, void* dest, size_t n, off_t offset) {
    size_t done = 0;
    while (done < n) {
        // pread carries its own offset and leaves the file position alone, so header, trailer and
        // blocks can be read in any order from one descriptor.
        const ssize_t r = ::pread(fd, static_cast<char*>(dest) + done, n - done, offset + static_cast<off_t>(done));
        // A signal arrived before any byte was read; the same range is asked for again.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // End of file: the short count goes back to the caller. The header and trailer reads
        // insist on the full size, while a data block may be short.
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

// An image file open for reading, regular files only: opening a FIFO or a device could block
// or never end.
class ImageFile {
public:
    explicit ImageFile(const std::string& path) {
        // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. The type is then
        // checked on the descriptor, not the path, so the file that was checked is the one that
        // gets read, even if the path is replaced meanwhile.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat st{};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            length_ = st.st_size;
            regular_ = true;
        }
    }
    // Also closes what was opened but turned out not to be a regular file.
    ~ImageFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Also false when the open failed, since `regular_` is set only after a successful fstat.
    bool Usable() const { return regular_ && length_ >= kImageFileMin; }
    int Fd() const { return fd_; }
    off_t Length() const { return length_; }

private:
    int fd_ = -1;
    off_t length_ = 0;
    bool regular_ = false;
};

}  // namespace

// Looks at the 12-byte header only: version in bytes 0 to 3, kind in bytes 4 to 7. Both are filled
// in even when the kind is the wrong one; `ok` becomes true only after every check has passed.
ImageCheck CheckImageFile(const std::string& path, uint32_t expectedKind) {
    ImageCheck c;
    ImageFile file(path);
    if (!file.Usable()) {
        c.problem = "not a regular file of at least 20 bytes";
        return c;
    }
    unsigned char head[12];
    if (ReadAt(file.Fd(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
        c.problem = "its header cannot be read";
        return c;
    }
    c.kind = LoadBe32(head + 4);
    // Cut at the first zero byte, in the same form in which ImagesNotTaken reads the board's
    // version, because the two are compared as strings.
    c.version.assign(reinterpret_cast<const char*>(head), strnlen(reinterpret_cast<const char*>(head), 4));
    if (c.kind != expectedKind) {
        c.problem = "its header announces a " + ImageKindText(c.kind) + ", not a " + ImageKindText(expectedKind);
        return c;
    }
    c.ok = true;
    return c;
}

// Sends start, blocks and end in that order. The blocks carry the whole file, header and trailer
// included. False covers a stop as well as any failure; Tick asks Stopping to tell them apart.
bool UploadImage(ModuleConnection& c, const std::string& path, const std::function<bool()>& stop,
                 const std::function<void(int percent)>& progress) {
    const std::optional<BoardAccess> access = c.Board();
    if (!access) return false;
    HORIX_BoardObj* const board = access->board;
    ImageFile file(path);
    if (!file.Usable()) return false;  // no room for the header and the trailer
    const off_t length = file.Length();
    // Both ends of the file are read before the start call, so an unreadable file sends nothing to
    // the board. The minimum length keeps `length - 8` from going negative.
    unsigned char head[12], tail[8];
    if (ReadAt(file.Fd(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
        ReadAt(file.Fd(), tail, sizeof tail, length - 8) != static_cast<ssize_t>(sizeof tail) || board == nullptr)
        return false;

    HORIX_US_HeaderObj header{LoadBe32(head), LoadBe32(head + 4), LoadBe32(head + 8)};
    if (HORIX_US_start(board, &header) != 0) return false;
    HORIX_US_DataObj block{};
    block.imageKind = header.imageKind;
    // With blocks of 1024 bytes, a file of 2500 goes out as three: two full ones and one with 452
    // bytes and zeros after them.
    for (off_t offset = 0; offset < length; offset += HORIX_US_BLOCK_SIZE) {
        if (stop && stop()) return false;
        // Bytes past the end of the file are zero, never left from the previous block.
        std::memset(block.data, 0, sizeof block.data);
        // Fewer bytes than a block are fine at the end of the file. Zero bytes mean that the file
        // has become shorter than its length at opening.
        if (ReadAt(file.Fd(), block.data, sizeof block.data, offset) <= 0) return false;
        if (HORIX_US_data(board, &block) != 0) return false;
        if (progress) {
            // Limited to the length because the last block usually reaches past it: for 2500 bytes
            // the calls report 40, 81 and 100, where the third would otherwise be 122.
            const off_t sent = std::min<off_t>(offset + HORIX_US_BLOCK_SIZE, length);
            progress(static_cast<int>(sent * 100 / length));
        }
    }
    // Asked once more, so that a stop during the last block still keeps the end record from going
    // out.
    if (stop && stop()) return false;
    HORIX_US_EndObj end{};
    end.imageKind = header.imageKind;
    // The first four trailer bytes go out in file order; the last four are turned into a number.
    std::memcpy(end.raw, tail, 4);
    end.value = LoadBe32(tail + 4);
    return HORIX_US_end(board, &end) == 0;
}

// The order is fixed: Tick sends images_[0] first and images_[1] one phase later.
UpdateSession::UpdateSession(std::string fpgaPath, std::string firmwarePath) {
    images_[0].path = std::move(fpgaPath);
    images_[0].kind = HORIX_IMAGE_FPGA;
    images_[1].path = std::move(firmwarePath);
    images_[1].kind = HORIX_IMAGE_FIRMWARE;
}

void UpdateSession::Poll(ModuleConnection& c) {
    HORIX_US_StateObj st{};
    const std::optional<BoardAccess> board = c.Board();
    if (board && HORIX_US_getState(board->board, &st) == 0) {
        view_.image = ImageKindText(st.imageKind);
        view_.state = UpdateStateText(st.state);
        view_.stateBar = static_cast<int>(st.state);
        view_.percentBar = static_cast<int>(st.progress);
        // Holds for whatever image and state the board shows at the moment. `reached` below is
        // stricter: it needs 100 % in CRC Flash for an image already sent.
        done_ = st.progress == 100;
        // What the board says of an image counts once that image has been sent.
        for (Image& image : images_) {
            if (!image.sent || image.kind != st.imageKind) continue;
            // These marks are set and not cleared again, so a state seen in a single poll still
            // counts after the board has moved on to the other image.
            if (st.state == HORIX_US_STATE_FAILED) image.failed = true;
            if (st.state == HORIX_US_STATE_CRC_FLASH && st.progress == 100) image.reached = true;
        }
    } else {
        view_.image = view_.state = "Unkhnown";
        view_.stateBar = view_.percentBar = 0;
    }
}

bool UpdateSession::Send(ModuleConnection& c, Image& image) {
    // Set before the upload, so that a Failed the board reports about a partly sent image counts
    // too.
    image.sent = true;
    return UploadImage(c, image.path, stop_, progress_);
}

// Asked again after an upload returned false. The stop function must therefore keep answering true
// once it has, or the stop would be told as a failed upload.
bool UpdateSession::Stopping() const { return stop_ && stop_(); }

UpdateSession::Outcome UpdateSession::Stop() {
    problem_ = "stopped before the image was sent whole";
    phase_ = 101;
    return Outcome::Stopped;
}

UpdateSession::Outcome UpdateSession::Fail(std::string why) {
    problem_ = std::move(why);
    phase_ = 101;
    return Outcome::Failed;
}

// Phase 0 lets one tick pass, 1 checks both files and sends the FPGA image, 2 sends the firmware,
// 3 waits for completion, 100 tells a failure and 101 is the end. The poll comes first, so each
// step works on the board's latest state, and it goes on after the end to keep the view current.
UpdateSession::Outcome UpdateSession::Tick(ModuleConnection& c) {
    Poll(c);
    // The failed mark stays set, so without this test every tick after the end would report the
    // failure again.
    if (phase_ != 101) {
        for (const Image& image : images_) {
            // A failed image ends the update at once, whatever the other one does.
            if (image.failed) return Fail(ImageKindText(image.kind) + ": the board reported Failed");
        }
    }
    switch (phase_) {
        case 0:
            phase_ = 1;
            break;
        case 1: {
            // Moves on before the work; a failure or stop further down overwrites it with 100 or
            // 101.
            phase_ = 2;
            // Both files are checked before anything is sent: each must be an image of the
            // kind its slot asks for.
            for (Image& image : images_) {
                // This `c` hides the connection inside the loop only; the Send after it uses the
                // connection again.
                const ImageCheck c = CheckImageFile(image.path, image.kind);
                if (!c.ok) {
                    problem_ = image.path + ": " + c.problem;
                    // Still Running on this tick: phase 100 returns Failed on the next one, with
                    // `problem_` already in place.
                    phase_ = 100;
                    return Outcome::Running;
                }
                // Kept for ImagesNotTaken, which compares it with what the board has stored.
                image.version = c.version;
            }
            if (!Send(c, images_[0])) {
                if (Stopping()) return Stop();
                problem_ = images_[0].path + ": the upload failed";
                phase_ = 100;
            }
            break;
        }
        case 2:
            phase_ = 3;
            if (!Send(c, images_[1])) {
                if (Stopping()) return Stop();
                problem_ = images_[1].path + ": the upload failed";
                phase_ = 100;
            }
            break;
        case 3:
            // Only an unbroken run counts: nine polls at 100 % and then one at 40 % start again
            // from 0. The 100 % of the first image is thus not mistaken for the end while the
            // board goes on to the second.
            doneCount_ = done_ ? doneCount_ + 1 : 0;
            if (doneCount_ >= 10) {
                // The board shows one image at a time: an image whose 100 % went by unseen
                // while the next one was programmed must show its new version instead.
                for (const std::string& name : ImagesNotTaken(c, true))
                    return Fail(name + ": did not reach 100 %");
                // Reached only when the list was empty, as the loop returns on its first name.
                phase_ = 101;
                return Outcome::Finished;
            }
            break;
        case 100:
            phase_ = 101;
            return Outcome::Failed;
        default:
            break;
    }
    // Ticks after the end come here too, so the caller must act on Finished, Failed or Stopped
    // when it is returned: it comes only once.
    return Outcome::Running;
}

std::vector<std::string> UpdateSession::ImagesNotTaken(ModuleConnection& c, bool unseenOnly) const {
    std::vector<std::string> names;
    for (const Image& image : images_) {
        // Images not sent are not judged. With `unseenOnly`, one already seen at 100 % needs no
        // further proof.
        if (!image.sent || (unseenOnly && image.reached)) continue;
        char version[4]{};
        const uint32_t kind = image.kind;
        const std::optional<BoardAccess> board = c.Board();
        const bool read = board && HORIX_FS_getVersion(board->board, &kind, version) == 0;
        // A version that cannot be read counts as not taken, so a lost board cannot pass for a
        // finished update.
        if (!read || std::string(version, strnlen(version, 4)) != image.version)
            names.push_back(ImageKindText(image.kind));
    }
    return names;
}

}  // namespace lumetra
