// SPDX-License-Identifier: MIT
// ImageUpdateDialog "Horix Update": uploads the FPGA image, then the firmware image, and shows
// the board's update state until it reports completion.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>

#include "board_update.h"
#include "connection_worker.h"
#include "ui_seams.h"

class QLabel;
class QProgressBar;

namespace lumetra::ui {

class ImageUpdateDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickTimer = 1;
    static constexpr int kTickMs = 500;
    // The confirmation once the board has programmed both images.
    static constexpr const char* kUpdateDone =
        "Update done: the board has programmed the FPGA and the firmware image.";
    // The box after Stop, once the board has dropped the upload.
    static constexpr const char* kUpdateStopped =
        "Update stopped: the image was not sent whole; the upload was cancelled on the board";

    // The paths are file system paths. The board calls (the images' chunks and the state
    // polls) run on `worker`, which must outlive the dialog, so the bars move while an image is
    // sent.
    ImageUpdateDialog(std::string fpgaPath, std::string firmwarePath, const UiSeams& seams,
                      ConnectionWorker& worker, QWidget* parent = nullptr);
    ~ImageUpdateDialog() override;

    // One tick: poll the board's update state, then run the phase step (on the worker; the
    // texts and bars follow when it is done). A tick while the last one runs is skipped. The
    // update ends with "Error On Update!" and its reason, or with a confirmation.
    void OnTick();

    lumetra::UpdatePhase Phase() const { return phase_; }
    // What the update came to, for the event log: "Board update done", "Board update failed:
    // <why>", "Board update stopped", or "Board update closed before it ended".
    std::string EndText() const;
    // An image is on its way to the board.
    bool Sending() const;
    // Ends the upload at the next block boundary; the update then ends as stopped.
    void StopSending() { stop_->store(true); }
    // The close box and Escape: while an image is being sent the user is asked first
    // ("keep sending" by default); stopping waits for the block in flight, then cancels the
    // upload on the board.
    void reject() override;
    QLabel* ImageText() const { return image_; }       // "Update Image :"
    QLabel* StatusText() const { return status_; }     // "Update Status :"
    QProgressBar* StateBar() const { return stateBar_; }      // from Idle to CRC Flash
    QProgressBar* PercentBar() const { return percentBar_; }  // "Progress :"
    TimerHost& Timers() { return *timers_; }

    void setVisible(bool visible) override;

private:
    void InitDialog();
    void Close();
    void ShowTick(lumetra::UpdateSession::Outcome outcome, const lumetra::UpdateSession::View& view,
                  lumetra::UpdatePhase phase, const std::string& reason, bool cancelled);

    UiSeams seams_;
    std::unique_ptr<TimerHost> timers_;
    ConnectionWorker& worker_;
    // Used on the worker only; jobs still queued keep it alive.
    std::shared_ptr<lumetra::UpdateSession> session_;
    // The share of the image on its way to the board, written by the worker while it sends;
    // -1 when nothing is being sent.
    std::shared_ptr<std::atomic<int>> sending_ = std::make_shared<std::atomic<int>>(-1);
    // Set to end the upload at the next block boundary.
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    lumetra::UpdatePhase phase_ = lumetra::UpdatePhase::Opened;
    bool tickPending_ = false;
    std::string ended_;
    QLabel* image_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* stateBar_ = nullptr;
    QProgressBar* percentBar_ = nullptr;
    bool initialised_ = false;
};

}  // namespace lumetra::ui
