// What the board viewer and the command line show of the board: clock, state, versions,
// event log lines and the reference table, read through the board library.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "horix.h"
#include "module_connection.h"

namespace lumetra {

// The texts of one status poll; "ERR" where a read failed.
struct BoardStatusTexts {
    std::string year, dayOfYear, time, millisecond, microsecond;
    std::string timeScale;
    std::string timeRef, ppsRef;
    std::string sync, holdover, freeRun;
    std::string ptpMode;
};

// One status poll as values; what a read did not give is empty, and each failed read is in
// `failures`. Without the board's calls, the clock comes from the module's last time-of-day
// report (no sub-second parts), and the board's states, which that connection cannot read, are
// empty without a failure.
struct BoardStatusValues {
    std::optional<HORIX_TimeBcdObj> clock;  // BCD digits as the board keeps them
    bool subSecond = false;                  // the clock's millisecond and microsecond are real
    std::optional<uint32_t> timeScale;
    std::optional<std::string> timeRef, ppsRef;
    std::optional<uint32_t> sync, holdover, freeRun;
    std::optional<uint32_t> ptpMode;
    std::vector<Outcome> failures;
};
BoardStatusValues ReadBoardStatusValues(ModuleConnection& c);

// Read from the board where the connection has its calls, else from the module's last
// time-of-day report (without sub-second parts; the board's states show "ERR").
BoardStatusTexts ReadBoardStatus(ModuleConnection& c);
// The texts of a poll, as the viewer shows them.
BoardStatusTexts StatusTexts(const BoardStatusValues& v);
// The number written by BCD digits (0x2025 -> 2025); nothing when a nibble is not a digit.
std::optional<int> BcdValue(uint32_t bcd);

struct VersionTexts {
    std::string firmware, fpga;  // both "ERR" when either read fails or there is no board
};
VersionTexts ReadVersions(ModuleConnection& c);
// The same with the failing read's outcome; unsupported without the board's calls.
Outcome ReadVersionsChecked(ModuleConnection& c, VersionTexts& versions);

std::string TimeScaleText(uint32_t code);  // "UTC", "TAI", "GPS", "LOCAL", "Unknown"
std::string PtpModeText(uint32_t mode);    // "Slave Only", "Master Only", "Ord./Dyn. Clock", "---"

// One change of a board event timestamp: which event, the board's own time of it, and what
// the state or reference became (read when the change was seen).
struct BoardEvent {
    uint32_t event = 0;        // the board's event number
    const char* key = "";      // "time_reference", "pps_reference", "sync_state", ...
    const char* what = "";     // "Time reference changed", ...
    HORIX_TimeObj time{};      // the board's time of the event
    std::optional<std::string> reference;  // time or PPS reference events: the new reference
    std::optional<bool> state;             // state events: the new state
    bool detailFailed = false;             // the follow-up read failed

    // The viewer's log line: "2025/123 12:34:56 : Time reference changed -> GPS".
    std::string Line() const;
};

// Watches the board's event timestamps and turns each change into an event record.
class EventWatcher {
public:
    static constexpr std::array<uint32_t, 5> kEvents{0, 1, 3, 4, 5};

    // Reads the timestamps as the new baseline, stopping at the first failed read.
    void LoadBaseline(ModuleConnection& c);
    // Reads all five; if any fails nothing happens and that read's outcome is returned.
    // Otherwise one record per changed kind, in table order, and the baseline follows.
    Outcome TickEvents(ModuleConnection& c, std::vector<BoardEvent>& events);
    // The same as log lines.
    std::vector<std::string> Tick(ModuleConnection& c);

private:
    std::array<HORIX_TimeObj, 5> baseline_{};
};

// Reference table lines ("0   | EN  | 1   | GPS  | GPS ") of the working table (selector 2).
std::string RefTableLine(int index, const HORIX_RS_EntryObj& entry);
// The working table's entries.
Outcome ReadRefTable(ModuleConnection& c, std::array<HORIX_RS_EntryObj, HORIX_RS_TABLE_ENTRIES>& table);
// False (and no lines) without board calls or when the table read fails.
bool ReadRefTableLines(ModuleConnection& c, std::vector<std::string>& lines);
// An enabled entry from what the user typed: a time reference name of 1 to 4 and a PPS
// reference name of 0 to 4 printable ASCII characters, and a decimal priority 0..4294967295
// (the board keeps it unsigned). Returns nothing when the
// entry is good, else why not ("time reference name must be ..."); `out` is then untouched.
std::optional<std::string> MakeRefEntry(std::string_view time, std::string_view pps,
                                        std::string_view priority, HORIX_RS_EntryObj& out);
Outcome AddRefEntry(ModuleConnection& c, const HORIX_RS_EntryObj& entry);
Outcome RemoveRefEntry(ModuleConnection& c, int index);
// Resets the whole board (HORIX_SS_reset); the board then restarts for a few seconds.
Outcome ResetBoard(ModuleConnection& c);

// ---- image update ----------------------------------------------------------------------

std::string ImageKindText(uint32_t kind);    // "Run-time firmware image", ... or "%08X"
std::string UpdateStateText(uint32_t state); // "Idle", "Download", ... or "%08X"

// Image files are at least their 12-byte header and 8-byte trailer long.
inline constexpr long kImageFileMin = 20;

// What an image file is, looked at before anything is sent.
struct ImageCheck {
    bool ok = false;
    uint32_t kind = 0;
    std::string version;  // the file's first four bytes: the version the board will show
    std::string problem;  // why not ok
};
// A regular file of at least 20 bytes whose header announces `expectedKind`.
ImageCheck CheckImageFile(const std::string& path, uint32_t expectedKind);

// Sends one image file: start with its header, every 1024 bytes of the file as a data block
// (the last one padded with zeros), then the end record with its trailer. Only a regular file
// of at least 20 bytes is opened (never waiting on a FIFO); `stop`, when given, is asked
// before every block and ends the upload early (false).
// `progress` (optional) is told the share of the file sent so far, 0..100, after every block.
bool UploadImage(ModuleConnection& c, const std::string& path, const std::function<bool()>& stop = {},
                 const std::function<void(int percent)>& progress = {});

// The update dialog's state machine, one Tick every 500 ms.
class UpdateSession {
public:
    enum class Outcome { Running, Finished, Failed, Stopped };
    struct View {
        std::string image = "---", state = "---";
        int stateBar = 0, percentBar = 0;
    };

    UpdateSession(std::string fpgaPath, std::string firmwarePath);

    // Polls the board and runs the phase step. Finished: close; Failed: tell the user
    // "Error On Update!" and close; Stopped: the stop function ended the upload at a block
    // boundary. Running after Finished/Failed stays put.
    // Nothing is sent unless the FPGA file announces an FPGA image and the firmware file a
    // firmware image. Finished only once every image sent reached 100 % (seen, or shown by
    // its stored version) and none was reported Failed; Failed at once when one was.
    Outcome Tick(ModuleConnection& c);
    const View& Shown() const { return view_; }
    int Phase() const { return phase_; }
    // Why the update failed, for messages ("" while none).
    const std::string& Problem() const { return problem_; }
    // Asked between blocks: true ends the upload (a Ctrl-C).
    void SetStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    // Told the share of the image being sent, 0..100, as its blocks go out (on the thread
    // that ticks).
    void SetSendProgress(std::function<void(int percent)> progress) { progress_ = std::move(progress); }
    // The kind texts of the images sent whose stored version differs from their file's first
    // four bytes (or cannot be read); `unseenOnly` skips images seen at 100 %.
    std::vector<std::string> ImagesNotTaken(ModuleConnection& c, bool unseenOnly = false) const;

private:
    struct Image {
        std::string path;
        uint32_t kind = 0;
        std::string version;
        bool sent = false, reached = false, failed = false;
    };
    void Poll(ModuleConnection& c);
    bool Send(ModuleConnection& c, Image& image);
    Outcome Fail(std::string why);
    bool Stopping() const;
    Outcome Stop();

    std::array<Image, 2> images_;  // FPGA first, then firmware
    std::function<bool()> stop_;
    std::function<void(int)> progress_;
    std::string problem_;
    View view_;
    int phase_ = 0;
    bool done_ = false;
    int doneCount_ = 0;
};

}  // namespace lumetra
