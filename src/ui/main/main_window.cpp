// SPDX-License-Identifier: MIT
// MainWindow: start of the main window, its refresh cycle, timers and messages.
#include "main_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTime>
#include <QGuiApplication>
#include <QMenu>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>
#include <utility>

#include "about_box.h"
#include "control_id.h"
#include "control_ids.h"
#include "board_viewer.h"
#include "close_box_watch.h"
#include "main_window_layout.h"
#include "eliding_label.h"
#include "group_reader.h"
#include "utf8_text.h"
#include "value_field.h"
#include "pictures.h"
#include "property_grid.h"
#include "refresh_picture.h"
#include "settings_menu.h"
#include "trends_window.h"
#include "value_texts.h"

namespace lumetra::ui {

using lumetra::GroupId;
using lumetra::ReadId;

namespace {

using namespace main_controls;

// Hidden in both modes at start: the PPS, ToD and clock settings boxes with their rows, and the
// MAC button ("Modify Tod Output" comes later in the start, after the timers).
// The value fields of those groups are hidden with them, as the group description lists them.
constexpr GroupId kHiddenGroups[] = {GroupId::Pps, GroupId::Tod, GroupId::ClockSettings};
constexpr int kHiddenAlways[] = {kModifyMac,         kPpsBox,           kPpsPicture,          kModifyPpsEnable,
                                 kModifyPpsRisingEdge, kPpsEnableLabel,  kPpsRisingEdgeLabel,  kTodBox,
                                 kTodPicture,        kTodEnableLabel,   kTodTimescaleLabel,   kClockSettingsBox,
                                 kClockSettingsPicture, kModifyClockSettings, kExternalClockLabel, kClockRunningLabel};
// Hidden where values are read every second: the refresh pictures and the refresh commands.
constexpr int kHiddenWhenRefreshedEverySecond[] = {
    kPpsPicture,     kTodPicture,       kClockSettingsPicture,  kClockPropertiesPicture, kClockQualityPicture,
    kEthernetPicture, kGrandmasterPicture, kModuleInfoPicture,  kParentPicture,          kPortSettingsPicture,
    kPortStatePicture, kUnitPicture,    kTimePropertiesPicture, kAutoRefresh,            kSingleRefresh};
// Buttons whose work is done by command handlers plugged into the window.
constexpr int kCommandButtons[] = {kResetCold,          kResetHot,           kResetFactory,
                                   kSaveToRom,          kReinit,             kAckPortState,
                                   kModifyEthernet,     kModifyUnit,         kModifyClockSettings,
                                   kModifyPortSettings, kModifyPpsRisingEdge, kModifyPpsEnable,
                                   kModifyTod,          kModifyUserDescription, kModifyPortState,
                                   kModifyMac};

// Module texts travel in 256-byte buffers; anything longer is cut there.
constexpr qsizetype kTextMax = 255;

QString FromModule(const std::string& text) {
    const std::string_view cut = lumetra::CutUtf8(text, kTextMax);
    return QString::fromUtf8(cut.data(), static_cast<qsizetype>(cut.size()));
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<ConnectionWorker> worker, const UiSeams& seams,
                       QWidget* parent)
    : QDialog(parent),
      worker_(std::move(worker)),
      facts_(worker_->Facts()),
      readsOnRequest_(facts_.abilities.Has(lumetra::Capability::ReadsOnRequest)),
      label_(QString::fromUtf8(ConnectionInfo::Cut(facts_.label))),
      seams_(seams),
      timers_(seams.timers()) {
    setWindowTitle(QStringLiteral("PTP Module Information"));
    // A top-level window of its own, so that it shows in the task bar; a plain window rather
    // than a dialog, which window managers would keep above its own board viewer.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    grid_ = BuildMainWindowControls(*this);
    for (ValueField* f : findChildren<ValueField*>()) fields_[ControlIdOf(f)] = f;

    // The window menu of this platform: a menu bar entry holding the window commands, and one
    // reaching every settings editor. Each entry shows its shortcut.
    auto* bar = new QMenuBar(this);
    windowMenu_ = bar->addMenu(QStringLiteral("&Window"));
    const auto add = [](QMenu* menu, const QString& text, QKeySequence key) {
        QAction* a = menu->addAction(text);
        a->setShortcut(key);
        return a;
    };
    connect(add(windowMenu_, QStringLiteral("&Trends..."), Qt::CTRL | Qt::Key_T), &QAction::triggered, this,
            &MainWindow::OpenTrends);
    // Reads every group, as "Single Refresh" does, wherever values are read on request.
    QAction* refresh = add(windowMenu_, QStringLiteral("&Refresh All"), Qt::Key_F5);
    connect(refresh, &QAction::triggered, this, &MainWindow::RefreshAll);
    // Where values are read every second there is nothing to ask for.
    refresh->setVisible(readsOnRequest_);
    connect(add(windowMenu_, QStringLiteral("&Close"), Qt::CTRL | Qt::Key_W), &QAction::triggered, this,
            &QWidget::close);
    windowMenu_->addSeparator();
    for (auto [id, text, key] :
         {std::tuple{kSaveSettingsCommand, "&Save Settings to File\u2026", Qt::CTRL | Qt::Key_S},
          std::tuple{kCompareSettingsCommand, "Co&mpare with File\u2026", Qt::CTRL | Qt::Key_D},
          std::tuple{kApplySettingsCommand, "A&pply Settings from File\u2026", Qt::CTRL | Qt::Key_L}})
        connect(add(windowMenu_, QString::fromUtf8(text), key), &QAction::triggered, this,
                [this, id = id] { OnCommand(id); });
    settingsMenu_ = bar->addMenu(QStringLiteral("&Settings"));
    const auto editors = SettingsMenuEntries();
    for (std::size_t i = 0; i < editors.size(); ++i) {
        // The editors of the groups the window does not show come after the others.
        if (i == kFirstHiddenGroupEntry) settingsMenu_->addSeparator();
        const int id = editors[i].commandId;
        connect(add(settingsMenu_, QString::fromUtf8(editors[i].text), editors[i].key), &QAction::triggered, this,
                [this, id] { OnCommand(id); });
    }
    layout()->setMenuBar(bar);

    // One line under the groups: a lost board connection and its return, and what a running
    // refresh reads, with the button that stops it.
    auto* statusLine = new QWidget(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    auto* statusRow = new QHBoxLayout(statusLine);
    statusRow->setContentsMargins(0, 0, 0, 0);
    // Labels that cut a long text rather than widen the window.
    connectionStatus_ = new ElidingLabel(QString(), statusLine);
    connectionStatus_->setObjectName(QStringLiteral("connectionStatus"));
    connectionStatus_->hide();
    refreshStatus_ = new ElidingLabel(QString(), statusLine);
    refreshStatus_->setObjectName(QStringLiteral("refreshStatus"));
    refreshStatus_->hide();
    stopButton_ = new QPushButton(QStringLiteral("Stop"), statusLine);
    stopButton_->setObjectName(QStringLiteral("stopRefresh"));
    stopButton_->setAutoDefault(false);
    stopButton_->hide();
    statusRow->addWidget(connectionStatus_);
    statusRow->addWidget(refreshStatus_, 1);
    // At the line's end, where it stays whatever the texts before it say.
    statusRow->addWidget(stopButton_);
    // Keeps its height while its parts come and go, so the window never changes size.
    statusLine->setFixedHeight(stopButton_->sizeHint().height());
    layout()->addWidget(statusLine);
    connect(stopButton_, &QPushButton::clicked, this, &MainWindow::StopRefresh);

    NameForAssistiveTechnology();
    for (const auto& p : PictureRefreshes()) {
        auto* picture = qobject_cast<RefreshPicture*>(Control(p.pictureId));
        if (!picture) continue;
        picture->setAccessibleName(
            QStringLiteral("Refresh %1").arg(QString::fromLatin1(lumetra::Group(p.group).title)));
        connect(picture, &RefreshPicture::clicked, this, [this, p] { RefreshGroup(p.group); });
    }
    if (auto* single = qobject_cast<QAbstractButton*>(Control(kSingleRefresh)))
        connect(single, &QAbstractButton::clicked, this, &MainWindow::RefreshAll);
    if (auto* autoRefresh = qobject_cast<QCheckBox*>(Control(kAutoRefresh)))
        connect(autoRefresh, &QCheckBox::clicked, this, &MainWindow::OnAutoRefresh);
    for (int id : kCommandButtons) {
        if (auto* b = qobject_cast<QAbstractButton*>(Control(id)))
            connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    connect(grid_, &PropertyGrid::rowDoubleClicked, this, &MainWindow::EditSelectedRow);
    // The close box works while an editor or another modal dialog is open.
    new CloseBoxWatch(*this);
    timers_->On(kRefreshTimer, [this] { OnRefreshTick(); });
    timers_->On(kDrainTimer, [this] { OnDrainTick(); });
    timers_->On(kStatusClearTimer, [this] { OnStatusClearTick(); });
    timers_->On(kReopenTimer, [this] { OnReopenTick(); });
}

void MainWindow::NameForAssistiveTechnology() {
    // Each value by its label and group: several groups have a value of the same label.
    for (const lumetra::GroupInfo& g : lumetra::AllGroups()) {
        for (const lumetra::FieldInfo& f : g.fields) {
            if (ValueField* field = Field(f.controlId))
                field->setAccessibleName(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(f.label).remove(QLatin1Char(':')).trimmed(),
                                                                       QString::fromLatin1(g.title)));
        }
    }
    grid_->setAccessibleName(QStringLiteral("Module values"));
    if (auto* page = findChild<QWidget*>(QStringLiteral("mainScroll")))
        page->setAccessibleName(QStringLiteral("Module values by group"));
    connectionStatus_->setAccessibleName(QStringLiteral("Connection status"));
    refreshStatus_->setAccessibleName(QStringLiteral("Refresh progress"));
}

MainWindow::~MainWindow() {
    Shutdown();
    // The timers go before the widgets they would write into; the worker lets the call in
    // flight end and closes the connection on its own thread.
    timers_.reset();
    worker_.reset();
}

void MainWindow::Shutdown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    worker_->Stop();
    timers_->Stop(kRefreshTimer);
    timers_->Stop(kDrainTimer);
    timers_->Stop(kStatusClearTimer);
    timers_->Stop(kReopenTimer);
    if (waitCursor_) unsetCursor();
    waitCursor_ = false;
    stopRefresh_.reset();
    if (viewer_ != nullptr) viewer_->Shutdown();
    if (trends_ != nullptr) trends_->Shutdown();
    hide();
}

void MainWindow::done(int result) {
    Shutdown();
    QDialog::done(result);
}

void MainWindow::setVisible(bool visible) {
    // The start runs once, before the window first appears, as a dialog's initialisation; the
    // window first takes a size that fits its screen.
    if (visible && !initialised_) {
        FitWindowToScreen(*this);
        InitDialog();
    }
    // Run as a dialog, but there is no window behind it to block, and window managers keep a
    // modal window above all others of the program, its own board viewer included.
    if (visible) setAttribute(Qt::WA_ShowModal, false);
    QDialog::setVisible(visible);
}

void MainWindow::InitDialog() {
    initialised_ = true;

    windowMenu_->addSeparator();
    QAction* about = windowMenu_->addAction(QStringLiteral("&About Lumetra..."));
    about->setShortcut(Qt::Key_F1);
    connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);

    setWindowIcon(AppIcon());

    for (int id : kHiddenAlways)
        if (QWidget* w = Control(id)) w->hide();
    for (GroupId g : kHiddenGroups)
        for (const lumetra::FieldInfo& f : lumetra::Group(g).fields)
            if (QWidget* w = Control(f.controlId)) w->hide();
    if (!readsOnRequest_) {
        for (int id : kHiddenWhenRefreshedEverySecond)
            if (QWidget* w = Control(id)) w->hide();
    }

    setWindowTitle(QStringLiteral("PTP Module Information - %1").arg(label_));

    CreateViewer();

    // Input that comes unasked is taken in between requests; values that are quick to read
    // are read every second.
    if (Can(lumetra::Capability::TimeOfDayReport)) timers_->Start(kDrainTimer, 100);
    if (!readsOnRequest_) timers_->Start(kRefreshTimer, 1000);

    if (QWidget* w = Control(kModifyTod)) w->hide();

    grid_->Build(readsOnRequest_);
    grid_->viewport()->repaint();
    // A port that could not be opened is tried again at once and then every second; the
    // status line says why it is not open.
    if (readsOnRequest_ && !facts_.problem.empty()) {
        neverOpened_ = true;
        PostRecover(false);
    }
    emit started();
}

void MainWindow::OnStatusClearTick() {
    // The connection has been back for a while: the line has said what it had to say.
    timers_->Stop(kStatusClearTimer);
    connectionStatus_->hide();
}

void MainWindow::OnReopenTick() { PostRecover(true); }

void MainWindow::PostRecover(bool refreshWhenBack) {
    if (recoverPending_ || shuttingDown_) return;
    recoverPending_ = true;
    struct Recovery {
        lumetra::LinkStep step = lumetra::LinkStep::Sound;
        std::string reason;
    };
    worker_->Post(
        this,
        [](lumetra::ModuleConnection& c) {
            Recovery r;
            r.step = c.Recover();
            r.reason = c.DownReason();
            return r;
        },
        [this, refreshWhenBack](const Recovery& r) {
            recoverPending_ = false;
            ShowConnectionStep(r.step, r.reason);
            if (r.step != lumetra::LinkStep::Reopened || !refreshWhenBack || !readsOnRequest_ || !valuesAsked_)
                return;
            if (Refreshing())
                refreshAgain_ = true;
            else
                RefreshAll();
        });
}

void MainWindow::OnRefreshTick() {
    if (Refreshing())
        MissedRefresh();
    else
        RefreshAll();
}

void MainWindow::OnDrainTick() {
    // The connection belongs to the worker: drains queue behind the requests in flight, one
    // at a time.
    if (drainPending_) return;
    drainPending_ = true;
    worker_->Post(
        this,
        [](lumetra::ModuleConnection& c) {
            c.Drain();
            return c.DownReason();
        },
        [this](const std::string& down) {
            drainPending_ = false;
            // A port that failed under the drain is opened again every second from now on.
            if (!down.empty()) ShowConnectionStep(lumetra::LinkStep::StillDown, down);
        });
}

void MainWindow::ShowConnectionStep(lumetra::LinkStep step, const std::string& reason) {
    if (step == lumetra::LinkStep::Sound || shuttingDown_) return;
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (lostAt_.isEmpty()) lostAt_ = now;
    if (!reason.empty()) downReason_ = QString::fromStdString(reason);
    const QString name = QString::fromStdString(facts_.words.name);
    if (step == lumetra::LinkStep::StillDown) {
        const QString why = downReason_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(downReason_);
        connectionStatus_->setText(
            (neverOpened_ ? QStringLiteral("%1 could not be opened at %2%3; %4") : QStringLiteral("%1 lost at %2%3; %4"))
                .arg(name, lostAt_, why, QString::fromStdString(facts_.words.recovery)));
    } else {
        connectionStatus_->setText(neverOpened_ ? QStringLiteral("%1 opened at %2").arg(name, now)
                                                : QStringLiteral("%1 lost at %2, back at %3").arg(name, lostAt_, now));
    }
    if (step == lumetra::LinkStep::Reopened) {
        lostAt_.clear();
        downReason_.clear();
        neverOpened_ = false;
        timers_->Stop(kReopenTimer);
        timers_->Start(kStatusClearTimer, kStatusClearMs);
    } else {
        timers_->Stop(kStatusClearTimer);
        // Board mode's one-second refresh opens the board again; a serial port has this timer.
        if (readsOnRequest_ && !timers_->IsActive(kReopenTimer)) timers_->Start(kReopenTimer, kReopenMs);
    }
    connectionStatus_->show();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Escape would close the dialog the window is made of; only the close box and the menu do.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::RefreshAll() {
    // A second request while one runs (a click, a slow endpoint's next second) is ignored.
    if (Refreshing() || shuttingDown_) return;
    stopRefresh_ = std::make_shared<std::atomic<bool>>(false);
    groupsDone_ = 0;
    ++refreshSerial_;

    // At most one open a cycle, before the reads; the viewer shares the connection and sees it
    // reopened.
    PostRecover(false);
    if (readsOnRequest_) {
        // The window still takes input: the pointer says that work goes on behind it, over
        // this window only.
        setCursor(Qt::BusyCursor);
        waitCursor_ = true;
        stopButton_->setEnabled(true);
        stopButton_->show();
        ShowProgress();
        refreshStatus_->show();
    }
    const auto groups = lumetra::AllGroups();
    for (const lumetra::GroupInfo& g : groups) {
        for (ReadId read : g.reads) {
            const bool lastOfGroup = read == g.reads.back();
            PostRead(read, stopRefresh_, [this, lastOfGroup, total = groups.size()] {
                if (!lastOfGroup) return;
                if (++groupsDone_ == total)
                    FinishRefresh();
                else
                    ShowProgress();
            });
        }
    }
}

void MainWindow::ShowProgress() {
    const auto groups = lumetra::AllGroups();
    if (!readsOnRequest_ || groupsDone_ >= groups.size()) return;
    QString text = QStringLiteral("Reading %1 (%2 of %3)")
                       .arg(QString::fromLatin1(groups[groupsDone_].title))
                       .arg(groupsDone_ + 1)
                       .arg(groups.size());
    // A command's requests go on the line after the refresh's: say why nothing happens yet.
    if (commandWaiting_) text += QStringLiteral("; the command waits until it ends (Stop to run it now)");
    refreshStatus_->setText(text);
}

void MainWindow::StopRefresh() {
    if (!Refreshing()) return;
    stopRefresh_->store(true);
    stopButton_->setEnabled(false);
    refreshStatus_->setText(QStringLiteral("Stopping after the read in progress"));
}

void MainWindow::MissedRefresh() {
    // A second has gone without the refresh ending: the values it has not read yet, and from
    // the second missed tick on every value, are older than the tick before.
    ++refreshSerial_;
    MarkStale(refreshSerial_ - 1);
    if (stalled_ || shuttingDown_) return;
    stalled_ = true;
    const QString& since = lastAnswerAt_;
    const QString name = QString::fromStdString(facts_.words.name);
    connectionStatus_->setText(since.isEmpty()
                                   ? QStringLiteral("%1 not answering; grey values are not current").arg(name)
                                   : QStringLiteral("%1 not answering since %2; grey values are not current")
                                         .arg(name, since));
    timers_->Stop(kStatusClearTimer);
    connectionStatus_->show();
}

void MainWindow::MarkStale(unsigned serial) {
    for (const auto& [id, c] : confirmed_) {
        if (c.serial >= serial) continue;
        const QString note = StaleNote(c);
        if (ValueField* f = Field(id)) f->SetStale(true, note);
        grid_->SetStaleFor(id, true, note);
    }
}

void MainWindow::FinishRefresh() {
    // Groups a stopped refresh did not read keep their texts, drawn as not current.
    if (stopRefresh_->load()) MarkStale(refreshSerial_);
    stopRefresh_.reset();
    if (waitCursor_) unsetCursor();
    waitCursor_ = false;
    commandWaiting_ = false;
    refreshStatus_->hide();
    stopButton_->hide();
    emit refreshed();
    // The port came back during the refresh: what it could not read is read now.
    if (std::exchange(refreshAgain_, false) && !shuttingDown_) RefreshAll();
}

void MainWindow::RefreshGroup(GroupId group) {
    for (ReadId read : lumetra::Group(group).reads) PostRead(read, nullptr, {});
}

void MainWindow::RefreshRead(ReadId read) { PostRead(read, nullptr, {}); }

void MainWindow::PostRead(ReadId read, std::shared_ptr<std::atomic<bool>> stop,
                            std::function<void()> then) {
    valuesAsked_ = true;
    worker_->Post(
        this,
        [read, stop](lumetra::ModuleConnection& c) {
            ReadOutcome out;
            if (stop && stop->load()) {
                out.skipped = true;
                return out;
            }
            const bool lostBefore = c.Lost();
            out.outcome = c.Read(read, out.records);
            // A read may open a lost line again first; say whether it is back or still gone.
            if (c.Lost()) {
                out.link = lumetra::LinkStep::StillDown;
                out.down = c.DownReason();
            } else if (lostBefore)
                out.link = lumetra::LinkStep::Reopened;
            return out;
        },
        [this, read, then = std::move(then)](const ReadOutcome& out) {
            ShowConnectionStep(out.link, out.down);
            if (!out.skipped) ShowRead(read, out);
            if (then) then();
        });
}

void MainWindow::ShowRead(ReadId read, const ReadOutcome& out) {
    const QString readAt = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const lumetra::GroupInfo& group = lumetra::GroupOfRead(read);
    lumetra::GroupValues values = lumetra::UnreadValues(group);
    values.records = out.records;
    lumetra::NoteRead(group, read, out.outcome, values);
    const QString why = out.outcome ? QString() : QString::fromStdString(lumetra::FailureText(out.outcome));
    for (std::size_t i = 0; i < group.fields.size(); ++i) {
        const int id = group.fields[i].controlId;
        if (group.fields[i].read != read) continue;
        if (!values.read[i]) {
            ShowNotRead(id, why);
            continue;
        }
        const QString text = FromModule(values.texts[i]);
        ShowText(id, text);
        ShowInGrid(id, text);
        confirmed_[id] = {refreshSerial_, readAt, {}};
    }
    if (out.outcome) lastAnswerAt_ = readAt;
    if (out.outcome && stalled_) {
        stalled_ = false;
        // A reopened connection said so already; a call that only took long says it here.
        if (out.link == lumetra::LinkStep::Sound && !shuttingDown_) {
            connectionStatus_->setText(
                QStringLiteral("%1 answering again at %2")
                    .arg(QString::fromStdString(facts_.words.name), readAt));
            connectionStatus_->show();
            timers_->Start(kStatusClearTimer, kStatusClearMs);
        }
    }
}

void MainWindow::ShowNotRead(int controlId, const QString& why) {
    auto known = confirmed_.find(controlId);
    if (known == confirmed_.end()) {
        ShowText(controlId, QStringLiteral("ERR"));
        ShowInGrid(controlId, QStringLiteral("ERR"));
        if (ValueField* f = Field(controlId)) f->SetToolTipNote(why);
        return;
    }
    known->second.failure = why;
    const QString note = StaleNote(known->second);
    if (ValueField* f = Field(controlId)) f->SetStale(true, note);
    grid_->SetStaleFor(controlId, true, note);
}

QString MainWindow::StaleNote(const Confirmation& c) {
    QString note = QStringLiteral("last read at %1").arg(c.readAt);
    if (!c.failure.isEmpty()) note += QStringLiteral("\nnot read since: %1").arg(c.failure);
    return note;
}

void MainWindow::ShowText(int controlId, const QString& text) {
    // The field shows a text too long for it cut, and whole in its tooltip.
    if (ValueField* f = Field(controlId)) f->UpdateText(text);
}

void MainWindow::ShowInGrid(int controlId, const QString& text) { grid_->SetValueFor(controlId, text); }

void MainWindow::RefreshUnit() { RefreshGroup(GroupId::Unit); }
void MainWindow::RefreshEthernet() { RefreshRead(ReadId::Ethernet); }
void MainWindow::RefreshMacAddress() { RefreshRead(ReadId::MacAddress); }
void MainWindow::RefreshModuleInfo() { RefreshGroup(GroupId::ModuleInfo); }
void MainWindow::RefreshClockSettings() { RefreshGroup(GroupId::ClockSettings); }
void MainWindow::RefreshPortSettings() { RefreshGroup(GroupId::PortSettings); }
void MainWindow::RefreshPps() { RefreshGroup(GroupId::Pps); }
void MainWindow::RefreshTod() { RefreshGroup(GroupId::Tod); }
void MainWindow::RefreshPortState() { RefreshGroup(GroupId::PortState); }

void MainWindow::OnAutoRefresh(bool checked) {
    if (checked) {
        RefreshAll();
        timers_->Start(kRefreshTimer, 30000);
    } else {
        timers_->Stop(kRefreshTimer);
    }
}

void MainWindow::OnCommand(int id) {
    auto it = commands_.find(id);
    if (it == commands_.end() || !it->second || shuttingDown_) return;
    it->second();
}

bool MainWindow::BeginCommand() {
    // A command waits for the module with the window alive; another command button pressed
    // meanwhile is ignored rather than interleaved with it.
    if (commandRunning_ || shuttingDown_) return false;
    commandRunning_ = true;
    if (Refreshing() && readsOnRequest_ && !stopRefresh_->load()) {
        commandWaiting_ = true;
        ShowProgress();
    }
    return true;
}

void MainWindow::EndCommand() { commandRunning_ = false; }

void MainWindow::SetCommandHandler(int id, std::function<void()> handler) {
    commands_[id] = std::move(handler);
}

void MainWindow::ShowAbout() {
    AboutBox about(this);
    seams_.runner->Run(about);
}

void MainWindow::EditSelectedRow() {
    QTreeWidgetItem* row = grid_->currentItem();
    // A group's title folds and unfolds its rows, as in any tree.
    if (!row || !row->isSelected() || !row->parent()) return;
    const int data = row->data(0, PropertyGrid::kUserDataRole).toInt();
    if (data != kRefreshRowData) {
        if (const SettingsMenuEntry* editor = EditorOfValue(data)) OnCommand(editor->commandId);
        return;
    }
    // A "Refresh" row stands for its section: the group of the values below it.
    QTreeWidgetItem* section = row->parent();
    for (int i = 0; i < section->childCount(); ++i) {
        if (const lumetra::FieldInfo* field = FieldOfValue(section->child(i)->data(0, PropertyGrid::kUserDataRole).toInt())) {
            RefreshGroup(lumetra::GroupOfRead(field->read).id);
            return;
        }
    }
}

void MainWindow::PauseRefresh() {
    if (!readsOnRequest_) timers_->Stop(kRefreshTimer);
}

void MainWindow::ResumeRefresh() {
    if (!readsOnRequest_ && !shuttingDown_) timers_->Start(kRefreshTimer, 1000);
}

void MainWindow::CreateViewer() {
    // A tool window owned by this one: it goes when this window goes.
    viewer_ = new BoardViewer(*worker_, seams_, this);
    connect(viewer_, &BoardViewer::updateStarting, this, &MainWindow::PauseRefresh);
    connect(viewer_, &BoardViewer::updateEnded, this, &MainWindow::ResumeRefresh);
    connect(viewer_, &BoardViewer::connectionStep, this, [this](lumetra::LinkStep step) { ShowConnectionStep(step); });
    viewer_->show();
}

void MainWindow::OpenTrends() {
    if (shuttingDown_) return;
    // A window of its own owned by this one: it samples on the same worker and goes with it.
    if (trends_ == nullptr) trends_ = new TrendsWindow(*worker_, seams_, this);
    trends_->show();
    trends_->raise();
}

ValueField* MainWindow::Field(int controlId) const {
    auto it = fields_.find(controlId);
    return it == fields_.end() ? nullptr : it->second;
}

QWidget* MainWindow::Control(int controlId) const {
    return FindControl(this, controlId);
}

}  // namespace lumetra::ui
