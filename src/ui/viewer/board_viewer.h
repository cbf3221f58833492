// BoardViewer: the board viewer beside the main window (clock, references, state, versions,
// event log), with its reset, log, reference and image update commands.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "board_connection.h"
#include "board_view.h"
#include "connection_info.h"
#include "connection_worker.h"
#include "ui_seams.h"

class QLabel;
class QListWidget;
class QPushButton;

class BoardViewer : public QDialog {
    Q_OBJECT
public:
    static constexpr int kStatusTimer = 1;  // 200 ms: clock, references, state, PTP mode
    static constexpr int kEventTimer = 2;   // 1000 ms: event timestamps
    static constexpr int kStatusMs = 200;
    static constexpr int kEventMs = 1000;
    static constexpr int kResetWaitMs = 4000;

    // `target` stays owned by the caller and must outlive the window; the seams' objects too.
    // The window is a tool window of `parent` (the main window). Board calls run on `worker`,
    // the connection's I/O thread, which must outlive the window; null gives the window a
    // worker of its own. Nothing is read before the window is shown.
    BoardViewer(const lumetra::ui::ConnectionInfo& info, lumetra::ModuleTarget* target,
                 const lumetra::ui::UiSeams& seams, QWidget* parent = nullptr,
                 lumetra::ui::ConnectionWorker* worker = nullptr);
    ~BoardViewer() override;

    // Timer handlers: status every 200 ms, events every 1000 ms.
    void OnStatusTimer();
    void OnEventTimer();
    // Button handlers: 1089 "Save Log", 1085 "Reset Horix", 1090 "Ref Settings",
    // 1084 "Update Horix".
    void OnSaveLog();
    void OnReset();
    void OnRefSettings();
    void OnUpdate();

    // The value field `id` (1073..1092), null for any other id.
    QLabel* Field(int id) const;
    QPushButton* Button(int id) const;
    QListWidget* EventList() const { return events_; }
    lumetra::ui::TimerHost& Timers() { return *timers_; }
    lumetra::ui::ConnectionWorker& Worker() { return *worker_; }

    void setVisible(bool visible) override;

signals:
    // Around an image update: the main window stops its own refresh meanwhile.
    void updateStarting();
    void updateEnded();
    // A step of the board connection's recovery taken by the viewer's polls.
    void connectionStep(lumetra::BoardConnection::Step step);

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
    void SetText(int id, const std::string& text);
    void PlaceBesideParent();

    lumetra::ui::ConnectionInfo info_;
    lumetra::ModuleTarget* target_;
    lumetra::ui::UiSeams seams_;
    std::unique_ptr<lumetra::ui::TimerHost> timers_;
    std::unique_ptr<lumetra::ui::ConnectionWorker> ownWorker_;
    lumetra::ui::ConnectionWorker* worker_;
    // Used on the worker only: the event log's last seen state.
    std::shared_ptr<lumetra::EventWatcher> watcher_ = std::make_shared<lumetra::EventWatcher>();
    // A poll still on the worker: the next tick of its timer is skipped.
    bool statusPending_ = false;
    bool eventsPending_ = false;
    bool resetting_ = false;
    QListWidget* events_ = nullptr;
    bool initialised_ = false;
};
