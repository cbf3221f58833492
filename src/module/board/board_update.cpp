// SPDX-License-Identifier: MIT
// The upload of one image file, and the update's phases from the first tick to the board's
// completion.
#include "board_update.h"

#include <algorithm>
#include <cstring>

#include "audit_log.h"
#include "board_texts.h"
#include "board_versions.h"
#include "value_texts.h"

namespace lumetra {
namespace {

constexpr CodeText kUpdateStates[] = {
    {HORIX_US_STATE_IDLE, "Idle"},       {HORIX_US_STATE_DOWNLOAD, "Download"},
    {HORIX_US_STATE_CRC_RAM, "CRC Ram"}, {HORIX_US_STATE_ERASE, "Erase"},
    {HORIX_US_STATE_PROGRAM, "Program"}, {HORIX_US_STATE_CRC_FLASH, "CRC Flash"},
    {HORIX_US_STATE_FAILED, "Failed"},
};

// What the update window shows when the board's state cannot be read.
constexpr const char* kStateUnknown = "Unkhnown";

struct Transition {
    UpdatePhase from;
    UpdateEvent event;
    UpdatePhase to;
};
using P = UpdatePhase;
using E = UpdateEvent;
constexpr Transition kTransitions[] = {
    {P::Opened, E::Tick, P::FpgaDue},
    {P::FpgaDue, E::Sent, P::FirmwareDue},
    {P::FpgaDue, E::SendFailed, P::Failing},
    {P::FirmwareDue, E::Sent, P::Programming},
    {P::FirmwareDue, E::SendFailed, P::Failing},
    {P::Programming, E::DoneTicks, P::Ended},
    {P::Failing, E::Tick, P::Ended},
    // A stop or a failure the board reports ends the update in any phase.
    {P::Opened, E::Stopped, P::Ended},      {P::FpgaDue, E::Stopped, P::Ended},
    {P::FirmwareDue, E::Stopped, P::Ended}, {P::Programming, E::Stopped, P::Ended},
    {P::Failing, E::Stopped, P::Ended},     {P::Opened, E::BoardFailed, P::Ended},
    {P::FpgaDue, E::BoardFailed, P::Ended}, {P::FirmwareDue, E::BoardFailed, P::Ended},
    {P::Programming, E::BoardFailed, P::Ended}, {P::Failing, E::BoardFailed, P::Ended},
    {P::Opened, E::Lost, P::Ended},      {P::FpgaDue, E::Lost, P::Ended},
    {P::FirmwareDue, E::Lost, P::Ended}, {P::Programming, E::Lost, P::Ended},
    {P::Failing, E::Lost, P::Ended},
};

UploadResult NotSent(std::string problem) {
    UploadResult r;
    r.problem = std::move(problem);
    return r;
}

UploadResult CallFailed(const char* call, int status) {
    return NotSent(FailureText(Outcome::Failed(Transport::Board, call, status)));
}

// An upload the board started and that will not end: the board is told to drop it, so that it
// does not stay in Download. The image kind goes as the cancel's value.
UploadResult Cancelled(HORIX_BoardObj* board, uint32_t kind, UploadResult r) {
    const int rc = HORIX_US_cancel(board, kind);
    if (rc == HORIX_OK)
        r.cancelled = true;
    else
        r.cancelProblem = FailureText(Outcome::Failed(Transport::Board, "HORIX_US_cancel", rc));
    return r;
}

}  // namespace

std::string CancelWords(const UploadResult& r) {
    if (r.cancelled) return "the upload was cancelled on the board";
    if (!r.cancelProblem.empty())
        return "the board could not be told to cancel the upload (" + r.cancelProblem +
               "): it may still be in its Download state";
    return "";
}

std::string UpdateStateText(uint32_t state) { return board_texts::TextOrHex(kUpdateStates, state); }

UpdatePhase NextPhase(UpdatePhase from, UpdateEvent event) {
    for (const Transition& t : kTransitions)
        if (t.from == from && t.event == event) return t.to;
    return from;
}

std::optional<uint32_t> ImageDueIn(UpdatePhase phase) {
    if (phase == UpdatePhase::FpgaDue) return HORIX_IMAGE_FPGA;
    if (phase == UpdatePhase::FirmwareDue) return HORIX_IMAGE_FIRMWARE;
    return std::nullopt;
}

namespace {

UploadResult SendImage(ModuleConnection& c, const std::string& path, const std::function<bool()>& stop,
                       const std::function<void(int percent)>& progress) {
    const std::optional<BoardAccess> access = c.Board();
    if (!access) return NotSent(FailureText(Outcome::Unsupported(Transport::Serial, "the image update (board only)")));
    HORIX_BoardObj* const board = access->board;
    const ImageFile file(path);
    // Checked again here: the file may have changed since it was chosen.
    if (file.Problem() != ImageProblem::None) return NotSent(file.Reason());
    const off_t length = file.Length();
    HORIX_US_HeaderObj header{};
    HORIX_US_EndObj end{};
    if (!file.ReadHeader(header) || !file.ReadTrailer(end)) return NotSent("its header or trailer cannot be read");
    if (const int rc = HORIX_US_start(board, &header); rc != HORIX_OK) return CallFailed("HORIX_US_start", rc);

    const auto stopped = [] {
        UploadResult r = NotSent("stopped before the image was sent whole");
        r.stopped = true;
        return r;
    };
    // From here on the board is in its Download state: whatever ends the upload early cancels it.
    const uint32_t kind = header.imageKind;
    HORIX_US_DataObj block{};
    block.imageKind = kind;
    for (off_t offset = 0; offset < length; offset += HORIX_US_BLOCK_SIZE) {
        if (stop && stop()) return Cancelled(board, kind, stopped());
        // Bytes past the end of the file are zero, never left from the previous block.
        std::memset(block.data, 0, sizeof block.data);
        if (file.ReadAt(block.data, sizeof block.data, offset) <= 0)
            return Cancelled(board, kind,
                             NotSent("the file could not be read at byte " +
                                     std::to_string(static_cast<long long>(offset))));
        if (const int rc = HORIX_US_data(board, &block); rc != HORIX_OK)
            return Cancelled(board, kind, CallFailed("HORIX_US_data", rc));
        if (progress) {
            const off_t sent = std::min<off_t>(offset + HORIX_US_BLOCK_SIZE, length);
            progress(static_cast<int>(sent * 100 / length));
        }
    }
    if (stop && stop()) return Cancelled(board, kind, stopped());
    end.imageKind = kind;
    if (const int rc = HORIX_US_end(board, &end); rc != HORIX_OK)
        return Cancelled(board, kind, CallFailed("HORIX_US_end", rc));
    UploadResult done;
    done.sent = true;
    return done;
}

}  // namespace

UploadResult UploadImage(ModuleConnection& c, const std::string& path, const std::function<bool()>& stop,
                         const std::function<void(int percent)>& progress) {
    UploadResult r = SendImage(c, path, stop, progress);
    if (c.Board()) {
        std::string failure = r.problem;
        if (!r && !CancelWords(r).empty()) failure += "; " + CancelWords(r);
        if (!r && failure.empty()) failure = "not sent";
        AuditChange(c, "image upload " + AuditQuoted(path), failure);
    }
    return r;
}

UpdateSession::UpdateSession(std::string fpgaPath, std::string firmwarePath) {
    images_[0].path = std::move(fpgaPath);
    images_[0].kind = HORIX_IMAGE_FPGA;
    images_[1].path = std::move(firmwarePath);
    images_[1].kind = HORIX_IMAGE_FIRMWARE;
}

void UpdateSession::Poll(ModuleConnection& c) {
    HORIX_US_StateObj st{};
    const std::optional<BoardAccess> board = c.Board();
    const int rc = board ? HORIX_US_getState(board->board, &st) : HORIX_OK;
    if (!board || rc != HORIX_OK) {
        view_.image = view_.state = kStateUnknown;
        view_.stateBar = view_.percentBar = 0;
        // A poll that fails on a connection that is gone will not come back by waiting.
        if (c.Lost()) {
            lost_ = true;
            lostWhy_ = board ? FailureText(lumetra::Outcome::Failed(Transport::Board, "HORIX_US_getState", rc))
                             : std::string("the board's calls are no longer available");
        }
        return;
    }
    lost_ = false;
    // Until an image of this update has been started, the board still speaks of an earlier
    // update ("Failed", "CRC Flash" at 100 %) or of none ("Idle"): that is neither shown nor
    // counted. A kind this update does not send at all is shown as the board names it.
    const auto image = std::find_if(images_.begin(), images_.end(), [&st](const Image& i) {
        return i.kind == st.imageKind;
    });
    const bool started = std::any_of(images_.begin(), images_.end(), [](const Image& i) { return i.sent; });
    if (!started || (image != images_.end() && !image->sent)) return;
    view_.image = ImageKindText(st.imageKind);
    view_.state = UpdateStateText(st.state);
    view_.stateBar = static_cast<int>(st.state);
    view_.percentBar = static_cast<int>(st.progress);
    done_ = st.progress == 100;
    if (image == images_.end()) return;
    if (st.state == HORIX_US_STATE_FAILED) {
        image->failed = true;
        image->failedAt = st.progress;
    }
    if (st.state == HORIX_US_STATE_CRC_FLASH && st.progress == 100) image->reached = true;
}

bool UpdateSession::Stopping() const { return stop_ && stop_(); }

void UpdateSession::Fail(std::string problem, std::string reason) {
    problem_ = std::move(problem);
    reason_ = std::move(reason);
}

UpdateSession::Outcome UpdateSession::End(UpdateEvent event, Outcome outcome, std::string problem,
                                          std::string reason) {
    Fail(std::move(problem), std::move(reason));
    phase_ = NextPhase(phase_, event);
    return outcome;
}

UpdateSession::Outcome UpdateSession::Send(ModuleConnection& c, Image& image) {
    image.sent = true;
    // A 100 % seen before this image went out is about the one before it.
    done_ = false;
    view_ = View{ImageKindText(image.kind), UpdateStateText(HORIX_US_STATE_DOWNLOAD), HORIX_US_STATE_DOWNLOAD, 0};
    const auto progress = [this](int percent) {
        view_.percentBar = percent;
        if (progress_) progress_(percent);
    };
    const UploadResult sent = UploadImage(c, image.path, stop_, progress);
    if (sent) {
        image.whole = true;
        phase_ = NextPhase(phase_, UpdateEvent::Sent);
        return Outcome::Running;
    }
    cancelled_ = sent.cancelled;
    const std::string cancel = CancelWords(sent);
    const std::string andCancel = cancel.empty() ? std::string() : "; " + cancel;
    if (sent.stopped || Stopping())
        return End(UpdateEvent::Stopped, Outcome::Stopped, "stopped before the image was sent whole" + andCancel,
                   ImageKindText(image.kind) + ": stopped before the image was sent whole" + andCancel);
    // The failure is told on the next tick.
    Fail(image.path + ": the upload failed" + andCancel, image.path + ": the upload failed: " + sent.problem + andCancel);
    phase_ = NextPhase(phase_, UpdateEvent::SendFailed);
    return Outcome::Running;
}

UpdateSession::Outcome UpdateSession::Tick(ModuleConnection& c) {
    Poll(c);
    if (phase_ == UpdatePhase::Ended) return Outcome::Running;
    // Gone while it programmed what it was sent: whether the images took cannot be known, and
    // it is said so rather than taken for a board that never got to 100 %.
    if (lost_ && std::any_of(images_.begin(), images_.end(), [](const Image& i) { return i.whole; }))
        return End(UpdateEvent::Lost, Outcome::Failed, "the board was lost while it programmed the images",
                   "the connection to the board was lost while it programmed the images sent (" + lostWhy_ +
                       "): whether they took is not known");
    for (const Image& image : images_) {
        // A failed image ends the update at once, whatever the other one does.
        if (image.failed) {
            const std::string name = ImageKindText(image.kind);
            return End(UpdateEvent::BoardFailed, Outcome::Failed, name + ": the board reported Failed",
                       name + ": the board reported the update state " + UpdateStateText(HORIX_US_STATE_FAILED) +
                           " at " + std::to_string(image.failedAt) + " %");
        }
    }
    switch (phase_) {
        case UpdatePhase::Opened:
            phase_ = NextPhase(phase_, UpdateEvent::Tick);
            return Outcome::Running;
        case UpdatePhase::FpgaDue:
            // Both files are checked before anything is sent: each must be an image of the
            // kind its slot asks for.
            for (Image& image : images_) {
                const ImageCheck check = CheckImageFile(image.path, image.kind);
                if (!check.ok) {
                    Fail(image.path + ": " + check.problem, image.path + ": " + check.reason);
                    phase_ = NextPhase(phase_, UpdateEvent::SendFailed);
                    return Outcome::Running;
                }
                image.version = check.version;
            }
            return Send(c, images_[0]);
        case UpdatePhase::FirmwareDue:
            return Send(c, images_[1]);
        case UpdatePhase::Programming:
            doneCount_ = done_ ? doneCount_ + 1 : 0;
            if (doneCount_ < kDoneTicks) return Outcome::Running;
            phase_ = NextPhase(phase_, UpdateEvent::DoneTicks);
            // The board shows one image at a time: an image whose 100 % went by unseen while the
            // next one was programmed must show its new version instead.
            for (const std::string& name : ImagesNotTaken(c, true)) {
                Fail(name + ": did not reach 100 %",
                     name + ": did not reach 100 %, and the board does not show the file's version");
                return Outcome::Failed;
            }
            return Outcome::Finished;
        case UpdatePhase::Failing:
            phase_ = NextPhase(phase_, UpdateEvent::Tick);
            return Outcome::Failed;
        case UpdatePhase::Ended:
            break;
    }
    return Outcome::Running;
}

std::string UpdateSession::Sent() const {
    const Image& fpga = images_[0];
    const Image& firmware = images_[1];
    if (!fpga.whole && !firmware.whole) return "nothing was sent to the board whole";
    if (fpga.whole && firmware.whole) return "both images were sent whole and the board goes on programming them";
    const Image& done = fpga.whole ? fpga : firmware;
    const Image& other = fpga.whole ? firmware : fpga;
    return "the " + ImageKindText(done.kind) + " was sent whole and the board goes on programming it; the " +
           ImageKindText(other.kind) + " was not sent";
}

std::vector<std::string> UpdateSession::ImagesNotTaken(ModuleConnection& c, bool unseenOnly) const {
    std::vector<std::string> names;
    for (const Image& image : images_) {
        if (!image.sent || (unseenOnly && image.reached)) continue;
        std::string stored;
        if (!ReadImageVersion(c, image.kind, stored) || stored != image.version)
            names.push_back(ImageKindText(image.kind));
    }
    return names;
}

}  // namespace lumetra
