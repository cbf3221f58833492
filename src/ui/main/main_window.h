// SPDX-License-Identifier: MIT
// MainWindow: the main window, "PTP Module Information", with its groups, grid and timers.
#pragma once

#include <QDialog>
#include <QEvent>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "connection_info.h"
#include "connection_worker.h"
#include "module_connection.h"
#include "picture_refreshes.h"
#include "ui_seams.h"

class QPushButton;
class QLabel;
class QMenu;

namespace lumetra::ui {

class BoardViewer;
class TrendsWindow;
class ValueField;
class PropertyGrid;

class MainWindow : public QDialog {
    Q_OBJECT
public:
    // Window menu entries whose handlers come with the commands (SetCommandHandler).
    static constexpr int kSaveSettingsCommand = 0x7001;
    static constexpr int kCompareSettingsCommand = 0x7002;
    static constexpr int kApplySettingsCommand = 0x7003;
    // The window's timers in its timer host, each with a handler of its own.
    static constexpr int kRefreshTimer = 1;      // OnRefreshTick: board mode 1000 ms, serial auto refresh 30 s
    static constexpr int kDrainTimer = 2;        // OnDrainTick: input that comes unasked, 100 ms
    static constexpr int kStatusClearTimer = 3;  // OnStatusClearTick: the "back at" line goes after this long
    static constexpr int kStatusClearMs = 10000;
    // OnReopenTick: a serial port that is down is opened again every second (board mode's
    // one-second refresh does it there).
    static constexpr int kReopenTimer = 4;
    static constexpr int kReopenMs = 1000;

    // The window owns `worker`, the thread that owns the connection; the connection must have
    // been opened (the worker's facts say so). Nothing is read before the window starts.
    MainWindow(std::unique_ptr<ConnectionWorker> worker, const UiSeams& seams,
               QWidget* parent = nullptr);
    // Shutdown(), then waits for the call in flight and the connection's close on its thread.
    ~MainWindow() override;

    // The end of the window: the windows disappear at once, the timers stop, queued I/O is
    // dropped, no result, editor or box is shown afterwards and nothing more is sent. Idempotent.
    void Shutdown();
    bool ShuttingDown() const { return shuttingDown_; }

    // Reads and shows every group in the fixed order (wait cursor where reads are slow). The reads
    // run on the connection's worker; the window goes on meanwhile and shows each group as it
    // comes. While one runs, another is ignored.
    void RefreshAll();
    // Asks a running RefreshAll to end after the read in progress; groups not read yet keep
    // their texts.
    void StopRefresh();
    bool Refreshing() const { return stopRefresh_ != nullptr; }
    // The refreshes after the settings editors' writes.
    void RefreshUnit();
    void RefreshEthernet();
    void RefreshMacAddress();
    void RefreshModuleInfo();
    void RefreshClockSettings();
    void RefreshPortSettings();
    void RefreshPps();
    void RefreshTod();
    void RefreshPortState();
    // Every read of a group, in its order; one read and the fields it fills. Both return at
    // once; the fields change when the read is done.
    void RefreshGroup(lumetra::GroupId group);
    void RefreshRead(lumetra::ReadId read);

    // "About Lumetra..." in the window menu.
    void ShowAbout();
    // A double click on the grid: a value row opens the settings editor of its value, where its
    // group has one; a "Refresh" row reads its group; a group's title only folds.
    void EditSelectedRow();
    // Around an image update of the board viewer: the one-second refresh stops and starts
    // again (where values are read on request there is none).
    void PauseRefresh();
    void ResumeRefresh();

    // The handler of command button `id` (the modify, reset, save, re-initialise and
    // acknowledge buttons). A button without a handler does nothing.
    void SetCommandHandler(int id, std::function<void()> handler);
    // A command's life: Begin is false (and the click ignored) while another command runs or
    // the window is going; End lets the next one start.
    bool BeginCommand();
    void EndCommand();
    bool CommandRunning() const { return commandRunning_; }

    // Values are read when the user asks, not every second (the serial line).
    bool ReadsOnRequest() const { return readsOnRequest_; }
    bool Can(lumetra::Capability c) const { return facts_.abilities.Has(c); }
    const ConnectionFacts& Facts() const { return facts_; }
    const UiSeams& Seams() const { return seams_; }
    TimerHost& Timers() { return *timers_; }
    // The connection's I/O thread, shared with the board viewer and the commands.
    ConnectionWorker& Worker() { return *worker_; }

    ValueField* Field(int controlId) const;
    QWidget* Control(int controlId) const;
    PropertyGrid* Grid() const { return grid_; }
    // The board viewer, once the start has created it (owned by this window).
    BoardViewer* Viewer() const { return viewer_; }
    QMenu* WindowMenu() const { return windowMenu_; }
    // Every settings editor, by the name of what it sets, with its shortcut.
    QMenu* SettingsMenu() const { return settingsMenu_; }
    // The Trends window ("Trends..." in the window menu): made at its first opening, then
    // shown again; null until then.
    void OpenTrends();
    TrendsWindow* Trends() const { return trends_; }
    // The one-line board connection status (hidden until the connection was lost once).
    QLabel* ConnectionStatus() const { return connectionStatus_; }
    // What a running refresh is reading ("Reading Unit Information (3 of 14)"), and its stop
    // button; both hidden when no refresh runs in serial mode.
    QLabel* RefreshStatus() const { return refreshStatus_; }
    QPushButton* StopButton() const { return stopButton_; }
    // Shows a step of the connection's recovery (the board reopened, the serial port lost or
    // back) as the one status line, with why it is down where known (an empty `reason` keeps
    // the last one). A serial port that is down is opened again every second from then on.
    void ShowConnectionStep(lumetra::LinkStep step, const std::string& reason = {});

signals:
    // The window's start is done (controls hidden, caption set, timers running, grid built).
    void started();
    // A RefreshAll has finished.
    void refreshed();

public:
    void setVisible(bool visible) override;

protected:
    // Escape leaves the window open.
    void keyPressEvent(QKeyEvent* event) override;
    // Closing ends the window at once (the dialog's run then returns).
    void done(int result) override;
    // Creates the board viewer beside the window; the window works without one.
    virtual void CreateViewer();

private:
    void InitDialog();
    // Names for screen readers where a control's own text does not say what it is.
    void NameForAssistiveTechnology();
    // One read's outcome on the worker: skipped when the refresh was stopped before it began.
    struct ReadOutcome {
        bool skipped = false;
        lumetra::Outcome outcome;
        lumetra::ModuleRecords records;
        // The connection lost, or back after it was.
        lumetra::LinkStep link = lumetra::LinkStep::Sound;
        std::string down;  // why it is still gone
    };
    // Posts `read` to the worker; `then` runs on this thread once its fields show the result.
    void PostRead(lumetra::ReadId read, std::shared_ptr<std::atomic<bool>> stop,
                  std::function<void()> then);
    void ShowRead(lumetra::ReadId read, const ReadOutcome& outcome);
    // A value a read did not deliver: its last known text stays, drawn stale with when it was
    // read and why it is not current; "ERR" only where nothing was ever read.
    void ShowNotRead(int controlId, const QString& why);
    void ShowProgress();
    void FinishRefresh();
    // The refresh timer found the last refresh still running: what it has not confirmed since
    // the tick before goes grey, and the status line says why.
    void MissedRefresh();
    // Draws every value not confirmed by refresh `serial` or a later one as stale.
    void MarkStale(unsigned serial);
    void OnRefreshTick();
    void OnDrainTick();
    void OnStatusClearTick();
    void OnReopenTick();
    // Opens a lost connection again on the worker, at most one attempt waiting at a time, and
    // shows how it went. `refreshWhenBack`: a port back reads every value again, where values
    // are read on request and some were read before.
    void PostRecover(bool refreshWhenBack);
    void OnAutoRefresh(bool checked);
    void OnCommand(int id);
    void ShowText(int controlId, const QString& text);
    void ShowInGrid(int controlId, const QString& text);

    std::unique_ptr<ConnectionWorker> worker_;
    ConnectionFacts facts_;
    bool readsOnRequest_ = false;
    QString label_;
    UiSeams seams_;
    std::unique_ptr<TimerHost> timers_;
    PropertyGrid* grid_ = nullptr;
    BoardViewer* viewer_ = nullptr;
    TrendsWindow* trends_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* settingsMenu_ = nullptr;
    QLabel* connectionStatus_ = nullptr;
    QLabel* refreshStatus_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QString lostAt_;
    // Why the connection is down ("busy: another program holds it"), while it is.
    QString downReason_;
    // The serial port could not be opened at the start and has not been since.
    bool neverOpened_ = false;
    bool recoverPending_ = false;
    // Whether the user has asked for values: a port that comes back then reads them again.
    bool valuesAsked_ = false;
    // A port came back during a refresh, whose earlier reads failed: read again after it.
    bool refreshAgain_ = false;
    // The RefreshAll in progress: its stop flag (null when none runs), the groups read so far.
    std::shared_ptr<std::atomic<bool>> stopRefresh_;
    std::size_t groupsDone_ = 0;
    // Refreshes started or missed so far, and for each value ever read the one that last
    // confirmed it and the time it was read then.
    unsigned refreshSerial_ = 0;
    struct Confirmation {
        unsigned serial = 0;
        QString readAt;
        QString failure;  // why the reads since did not deliver it; empty while none failed
    };
    static QString StaleNote(const Confirmation& c);
    std::map<int, Confirmation> confirmed_;
    // Values are drawn stale because the connection stopped answering.
    bool stalled_ = false;
    QString lastAnswerAt_;
    bool drainPending_ = false;
    bool commandRunning_ = false;
    // A command started during a refresh and waits for it on the line.
    bool commandWaiting_ = false;
    bool shuttingDown_ = false;
    bool waitCursor_ = false;
    std::map<int, ValueField*> fields_;
    std::map<int, std::function<void()>> commands_;
    bool initialised_ = false;
};

}  // namespace lumetra::ui
