// SPDX-License-Identifier: MIT
// BoardViewer: the board viewer beside the main window (clock, references, state, versions,
// event log), with its reset, log, reference and image update commands.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "board_view.h"
#include "connection_info.h"
#include "connection_worker.h"
#include "file_dialogs.h"
#include "ui_seams.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace lumetra::ui {

class BoardViewer : public QDialog {
    Q_OBJECT
public:
    static constexpr int kStatusTimer = 1;  // 200 ms: clock, references, state, PTP mode
    static constexpr int kEventTimer = 2;   // 1000 ms: event timestamps
    static constexpr int kStatusMs = 200;
    static constexpr int kEventMs = 1000;
    // A status poll that has missed this many ticks (a second, as in the main window) leaves
    // the values it has not read yet grey, with when they were last read.
    static constexpr int kStaleAfterTicks = kEventMs / kStatusMs;

    // The window is a tool window of `parent` (the main window). Board calls run on `worker`,
    // the connection's thread, which must outlive the window; the seams' objects too. Nothing
    // is read before the window is shown.
    BoardViewer(ConnectionWorker& worker, const UiSeams& seams,
                QWidget* parent = nullptr);
    ~BoardViewer() override;

    // The end with the main window: timers stopped, the window hidden at once, and no result,
    // box or dialog shown afterwards. An image upload in progress is stopped at a block.
    void Shutdown();
    bool ShuttingDown() const { return shuttingDown_; }

    // Timer handlers: status every 200 ms, events every 1000 ms.
    void OnStatusTimer();
    void OnEventTimer();
    // Button handlers: "Save Log", "Reset Horix", "Ref Settings", "Update Horix".
    void OnSaveLog();
    void OnReset();
    void OnRefSettings();
    void OnUpdate();

    // The value field `id` (one of viewer_controls), null for any other id.
    QLabel* Field(int id) const;
    QPushButton* Button(int id) const;
    QListWidget* EventList() const { return events_; }
    // Whether field `id` shows a value that is not current (drawn grey).
    bool Stale(int id) const;
    TimerHost& Timers() { return *timers_; }
    ConnectionWorker& Worker() { return worker_; }

    void setVisible(bool visible) override;

signals:
    // Around an image update: the main window stops its own refresh meanwhile.
    void updateStarting();
    void updateEnded();
    // A step of the board connection's recovery taken by the viewer's polls.
    void connectionStep(lumetra::LinkStep step);

public slots:
    // The window has no close control: Escape leaves it open.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void InitDialog();
    void ShowVersions();
    void StartTimers();
    void StopTimers();
    // Shows value `text` of field `id` as read now; where `why` says why it could not be read,
    // the last value read stays, grey, with when it was read and why not now ("ERR" for a value
    // never read).
    void ShowValue(int id, const std::string& text, const std::string& why);
    // The status poll in flight is late: the status values read before are drawn grey.
    void MarkStatusStale();
    void DrawStale(int id, bool stale, const QString& note);
    // The versions, each field telling in its tooltip why it could not be read.
    void ShowVersionTexts(const lumetra::VersionTexts& v, const lumetra::Outcome& read = {});
    // Appends lines to the event log.
    void AddToLog(const std::vector<std::string>& lines);
    // Runs the file dialog until the user chooses a file that can be the image of `kind`
    // (HORIX_IMAGE_*) or cancels; each refused file is explained. The chosen path, or nothing.
    std::optional<QString> ChooseImageFile(const FileDialogOptions& options, uint32_t kind);
    void PlaceBesideParent();

    ConnectionWorker& worker_;
    bool boardCalls_ = false;
    UiSeams seams_;
    std::unique_ptr<TimerHost> timers_;
    // Used on the worker only: the board's states as the event log last saw them.
    std::shared_ptr<lumetra::StateWatcher> watcher_ = std::make_shared<lumetra::StateWatcher>();
    // A poll still on the worker: the next tick of its timer is skipped.
    bool statusPending_ = false;
    // Status ticks skipped while the poll in flight ran.
    int statusTicksMissed_ = 0;
    // The last value read of each field, and when ("HH:mm:ss").
    struct LastRead {
        QString text;
        QString at;
    };
    std::map<int, LastRead> lastRead_;
    bool eventsPending_ = false;
    bool resetting_ = false;
    bool shuttingDown_ = false;
    // The image update dialog while it runs, so that the end of the window reaches it.
    class ImageUpdateDialog* update_ = nullptr;
    QListWidget* events_ = nullptr;
    bool initialised_ = false;
};

}  // namespace lumetra::ui
