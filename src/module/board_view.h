// What the board viewer and the command line show of the board: clock, state, versions,
// event log lines and the reference table, read through the board library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "horix.h"
#include "module_facade.h"

namespace lumetra {

// The texts of one status poll; "ERR" where a read failed.
struct BoardStatusTexts {
    std::string year, dayOfYear, time, millisecond, microsecond;
    std::string timeScale;
    std::string timeRef, ppsRef;
    std::string sync, holdover, freeRun;
    std::string ptpMode;
};

// Board mode reads the board; serial mode shows the module's last time-of-day report.
BoardStatusTexts ReadBoardStatus(const ModuleTarget& t);

struct VersionTexts {
    std::string firmware, fpga;  // both "ERR" when either read fails, or in serial mode
};
VersionTexts ReadVersions(const ModuleTarget& t);

std::string TimeScaleText(uint32_t code);  // "UTC", "TAI", "GPS", "LOCAL", "Unknown"
std::string PtpModeText(uint32_t mode);    // "Slave Only", "Master Only", "Ord./Dyn. Clock", "---"

// Watches the board's event timestamps and turns each change into a log line.
class EventWatcher {
public:
    static constexpr std::array<uint32_t, 5> kEvents{0, 1, 3, 4, 5};

    // Reads the timestamps as the new baseline, stopping at the first failed read.
    void LoadBaseline(const ModuleTarget& t);
    // Reads all five; if any fails nothing happens. Otherwise one line per changed kind,
    // in table order, and the baseline follows.
    std::vector<std::string> Tick(const ModuleTarget& t);

private:
    std::array<HORIX_TimeObj, 5> baseline_{};
};

// Reference table lines ("0   | EN  | 1   | GPS  | GPS ") of the working table (selector 2).
std::string RefTableLine(int index, const HORIX_RS_EntryObj& entry);
// False (and no lines) in serial mode or when the table read fails.
bool ReadRefTableLines(const ModuleTarget& t, std::vector<std::string>& lines);
// An enabled entry from what the user typed: reference names of at most 4 printable ASCII
// characters and a decimal priority within a signed 32-bit value. Returns nothing when the
// entry is good, else why not ("time reference name must be ..."); `out` is then untouched.
std::optional<std::string> MakeRefEntry(std::string_view time, std::string_view pps,
                                        std::string_view priority, HORIX_RS_EntryObj& out);
int AddRefEntry(const ModuleTarget& t, const HORIX_RS_EntryObj& entry);  // board status
int RemoveRefEntry(const ModuleTarget& t, int index);

// ---- image update ----------------------------------------------------------------------

std::string ImageKindText(uint32_t kind);    // "Run-time firmware image", ... or "%08X"
std::string UpdateStateText(uint32_t state); // "Idle", "Download", ... or "%08X"

// Sends one image file: start with its header, every 1024 bytes of the file as a data block
// (the last one padded with zeros), then the end record with its trailer. A file too short
// for its 12-byte header and 8-byte trailer is refused before anything is sent.
bool UploadImage(const ModuleTarget& t, const std::string& path);

// The update dialog's state machine, one Tick every 500 ms.
class UpdateSession {
public:
    enum class Outcome { Running, Finished, Failed };
    struct View {
        std::string image = "---", state = "---";
        int stateBar = 0, percentBar = 0;
    };

    UpdateSession(std::string fpgaPath, std::string firmwarePath)
        : fpgaPath_(std::move(fpgaPath)), firmwarePath_(std::move(firmwarePath)) {}

    // Polls the board and runs the phase step. Finished: close; Failed: tell the user
    // "Error On Update!" and close. Running after Finished/Failed stays put.
    Outcome Tick(const ModuleTarget& t);
    const View& Shown() const { return view_; }
    int Phase() const { return phase_; }

private:
    std::string fpgaPath_, firmwarePath_;
    View view_;
    int phase_ = 0;
    bool done_ = false;
    int doneCount_ = 0;
};

}  // namespace lumetra
