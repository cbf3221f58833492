// SPDX-License-Identifier: MIT
// The board's image update: one image file sent as a start, 1024-byte blocks and an end, and the
// update of both images (FPGA first, then firmware) followed to the board's completion.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board_image_file.h"
#include "module_connection.h"

namespace lumetra {

std::string UpdateStateText(uint32_t state);  // "Idle", "Download", ... or "%08X"

// What one image upload came to.
struct UploadResult {
    bool sent = false;     // the board took the start, every block and the end
    bool stopped = false;  // the stop function ended the upload at a block boundary
    std::string problem;   // why it was not sent, in words ("" when it was)
    // An upload the board had started and that did not end is cancelled on the board
    // (HORIX_US_cancel), so that the board leaves its Download state.
    bool cancelled = false;     // the board took the cancel
    std::string cancelProblem;  // why the cancel could not be made ("" when made or not needed)
    explicit operator bool() const { return sent; }
};

// "the upload was cancelled on the board", or why it could not be; "" when no cancel was due.
std::string CancelWords(const UploadResult& r);

// Sends one image file: start with its header, every 1024 bytes of the file as a data block
// (the last one padded with zeros), then the end record with its trailer. Only a regular file
// of at least 20 bytes is opened (never waiting on a FIFO); `stop`, when given, is asked
// before every block and ends the upload early. Once the board has taken the start, an upload
// that stops or fails before its end is cancelled on the board.
// `progress` (optional) is told the share of the file sent so far, 0..100, after every block.
UploadResult UploadImage(ModuleConnection& c, const std::string& path, const std::function<bool()>& stop = {},
                         const std::function<void(int percent)>& progress = {});

// The phases of an update, one step on each tick of 500 ms.
enum class UpdatePhase {
    Opened,       // just opened: the FPGA image is due on the next tick
    FpgaDue,      // both files are checked and the FPGA image is sent on this tick
    FirmwareDue,  // the firmware image is sent on this tick
    Programming,  // both sent: the board programs them until it has shown 100 % long enough
    Failing,      // an image could not be sent: the failure is told on this tick
    Ended,        // finished, failed or stopped; nothing more happens
};

// What a tick brought that moves the phase on.
enum class UpdateEvent {
    Tick,         // the tick itself (Opened, Failing)
    Sent,         // the image due went to the board whole
    SendFailed,   // the image due was refused or could not be sent
    Stopped,      // the user ended the upload at a block
    BoardFailed,  // the board reported an image of this update as Failed
    DoneTicks,    // the board reported 100 % on kDoneTicks ticks in a row
    Lost,         // the connection to the board went while it programmed the images sent
};

// The phase after `event` in phase `from`; an event that means nothing there leaves it.
UpdatePhase NextPhase(UpdatePhase from, UpdateEvent event);
// The image (HORIX_IMAGE_*) the tick of `phase` sends; none in the other phases.
std::optional<uint32_t> ImageDueIn(UpdatePhase phase);

// Ticks in a row on which the board must report 100 % before the update counts as done.
inline constexpr int kDoneTicks = 10;

// The update dialog's state machine, one Tick every 500 ms.
class UpdateSession {
public:
    enum class Outcome { Running, Finished, Failed, Stopped };
    // What the update window shows: always about an image of this update, never the board's
    // state from an earlier one.
    struct View {
        std::string image = "---", state = "---";
        int stateBar = 0, percentBar = 0;
    };

    UpdateSession(std::string fpgaPath, std::string firmwarePath);

    // Polls the board and runs the phase step. Finished: close; Failed: tell the user
    // "Error On Update!" with the reason and close (a board lost while it programs the images
    // sent is one: said as lost); Stopped: the stop function ended the upload at a block
    // boundary and it was cancelled on the board (see Cancelled). Running after
    // Finished/Failed stays put.
    // Nothing is sent unless the FPGA file announces an FPGA image and the firmware file a
    // firmware image. Finished only once every image sent reached 100 % (seen, or shown by
    // its stored version) and none was reported Failed; Failed at once when one was.
    Outcome Tick(ModuleConnection& c);
    const View& Shown() const { return view_; }
    UpdatePhase Phase() const { return phase_; }
    // Why the update failed, in the short words lumetractl prints ("" while none).
    const std::string& Problem() const { return problem_; }
    // Why the update failed, in full: the file's problem, the failed call with its status, or
    // the board's state in words ("" while none).
    const std::string& Reason() const { return reason_; }
    // Asked between blocks: true ends the upload (a Ctrl-C), which is then cancelled on the
    // board.
    void SetStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    // For an update ended between ticks (interrupted): what the board has of it, in words
    // ("nothing was sent to the board", "the FPGA image was sent whole and the board goes on
    // programming it; the firmware image was not sent").
    std::string Sent() const;
    // An upload that ended early was cancelled on the board (false also when no cancel was due).
    bool Cancelled() const { return cancelled_; }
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
        bool sent = false, whole = false, reached = false, failed = false;
        uint32_t failedAt = 0;  // the percentage the board reported with Failed
    };
    void Poll(ModuleConnection& c);
    Outcome Send(ModuleConnection& c, Image& image);
    Outcome End(UpdateEvent event, Outcome outcome, std::string problem, std::string reason);
    void Fail(std::string problem, std::string reason);
    bool Stopping() const;

    std::array<Image, 2> images_;  // FPGA first, then firmware
    std::function<bool()> stop_;
    std::function<void(int)> progress_;
    std::string problem_, reason_;
    View view_;
    UpdatePhase phase_ = UpdatePhase::Opened;
    bool done_ = false;
    int doneCount_ = 0;
    // The last state poll failed on a connection that is gone; why, in words.
    bool cancelled_ = false;
    bool lost_ = false;
    std::string lostWhy_;
};

}  // namespace lumetra
