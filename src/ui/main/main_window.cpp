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

#include "about_box.h"
#include "board_connection.h"
#include "control_id.h"
#include "board_viewer.h"
#include "main_window_layout.h"
#include "value_field.h"
#include "module_channel.h"
#include "pictures.h"
#include "property_grid.h"
#include "refresh_picture.h"
#include "value_texts.h"

using lumetra::GroupId;
using lumetra::ReadId;

namespace {

// Hidden in both modes at start (1066 comes later in the start, after the timers).
constexpr int kHiddenAlways[] = {1081, 1112, 1095, 1009, 1008, 1053, 1052, 1108,
                                 1107, 1113, 1096, 1054, 1068, 1109, 1110, 1111,
                                 1091, 1007, 1043, 1044, 1106, 1105};
// Hidden in board mode, where timer 1 does the refreshing.
constexpr int kHiddenInBoardMode[] = {1095, 1096, 1091, 1098, 1088, 1093, 1086, 1097, 1087,
                                      1092, 1094, 1090, 1089, 1014, 1013};
// Buttons whose work is done by command handlers plugged into the window.
constexpr int kCommandButtons[] = {1003, 1011, 1012, 1006, 1073, 1083, 1004, 1010,
                                   1007, 1005, 1008, 1009, 1066, 1078, 1072, 1081};

// Module texts travel in 256-byte buffers; anything longer is cut there.
constexpr qsizetype kTextMax = 255;

// Whether the serial port failed (unplugged, hung up) and has not been opened again.
bool PortLost(const CModuleChannel* channel) {
    return channel != nullptr && channel->Link() != nullptr && channel->Link()->Lost();
}

QString FromModule(const std::string& text) {
    const std::string_view cut = lumetra::CutUtf8(text, kTextMax);
    return QString::fromUtf8(cut.data(), static_cast<qsizetype>(cut.size()));
}

}  // namespace

MainWindow::MainWindow(HORIX_BoardObj* board, std::string_view label,
                           const lumetra::ui::ConnectionInfo& info, lumetra::ModuleTarget* target,
                           CModuleChannel* channel, lumetra::ModuleTarget* viewerTarget,
                           const lumetra::ui::UiSeams& seams, QWidget* parent)
    : QDialog(parent),
      board_(board),
      label_(QString::fromUtf8(lumetra::ui::ConnectionInfo::Cut(label))),
      info_(info),
      target_(target),
      channel_(channel),
      viewerTarget_(viewerTarget),
      seams_(seams),
      timers_(seams.timers()),
      worker_(std::make_unique<lumetra::ui::ConnectionWorker>()) {
    setWindowTitle(QStringLiteral("PTP Module Information"));
    // A top-level window of its own, so that it shows in the task bar.
    setWindowFlag(Qt::Window, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    grid_ = lumetra::ui::BuildMainWindowControls(*this);
    for (ValueField* f : findChildren<ValueField*>()) fields_[lumetra::ui::ControlIdOf(f)] = f;

    // The window menu of this platform: a menu bar entry holding the window commands.
    auto* bar = new QMenuBar(this);
    windowMenu_ = bar->addMenu(QStringLiteral("&Window"));
    connect(windowMenu_->addAction(QStringLiteral("&Close")), &QAction::triggered, this,
            [this] { SystemCommand(SC_CLOSE); });
    layout()->setMenuBar(bar);

    // One line under the groups: a lost board connection and its return, and what a running
    // refresh reads, with the button that stops it.
    auto* statusLine = new QWidget(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    auto* statusRow = new QHBoxLayout(statusLine);
    statusRow->setContentsMargins(0, 0, 0, 0);
    connectionStatus_ = new QLabel(statusLine);
    connectionStatus_->setObjectName(QStringLiteral("connectionStatus"));
    connectionStatus_->hide();
    refreshStatus_ = new QLabel(statusLine);
    refreshStatus_->setObjectName(QStringLiteral("refreshStatus"));
    refreshStatus_->hide();
    stopButton_ = new QPushButton(QStringLiteral("Stop"), statusLine);
    stopButton_->setObjectName(QStringLiteral("stopRefresh"));
    stopButton_->setAutoDefault(false);
    stopButton_->hide();
    statusRow->addWidget(connectionStatus_);
    statusRow->addWidget(refreshStatus_);
    statusRow->addWidget(stopButton_);
    statusRow->addStretch();
    // Keeps its height while its parts come and go, so the window never changes size.
    statusLine->setFixedHeight(stopButton_->sizeHint().height());
    layout()->addWidget(statusLine);
    connect(stopButton_, &QPushButton::clicked, this, &MainWindow::StopRefresh);

    for (const auto& p : lumetra::ui::PictureRefreshes()) {
        auto* picture = qobject_cast<RefreshPicture*>(Control(p.pictureId));
        if (!picture) continue;
        connect(picture, &RefreshPicture::clicked, this, [this, p] { RefreshGroup(p.group); });
    }
    if (auto* single = qobject_cast<QAbstractButton*>(Control(1013)))
        connect(single, &QAbstractButton::clicked, this, &MainWindow::RefreshAll);
    if (auto* autoRefresh = qobject_cast<QCheckBox*>(Control(1014)))
        connect(autoRefresh, &QCheckBox::clicked, this, &MainWindow::OnAutoRefresh);
    for (int id : kCommandButtons) {
        if (auto* b = qobject_cast<QAbstractButton*>(Control(id)))
            connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    connect(grid_, &PropertyGrid::commandNotified, this, &MainWindow::OnGridCommand);
    timers_->SetHandler([this](int id) { OnTimer(id); });
}

MainWindow::~MainWindow() {
    // The timers go before the widgets they would write into; the worker finishes the job it
    // runs (the targets and the channel outlive the window) and drops the rest.
    timers_.reset();
    worker_.reset();
    if (IsSerial() && Refreshing()) QGuiApplication::restoreOverrideCursor();
}

void MainWindow::setVisible(bool visible) {
    // The start runs once, before the window first appears, as a dialog's initialisation.
    if (visible && !initialised_) InitDialog();
    QDialog::setVisible(visible);
}

void MainWindow::InitDialog() {
    initialised_ = true;

    windowMenu_->addSeparator();
    connect(windowMenu_->addAction(QStringLiteral("&About Lumetra...")), &QAction::triggered,
            this, [this] { SystemCommand(IDM_ABOUTBOX); });

    setWindowIcon(lumetra::ui::AppIcon());

    for (int id : kHiddenAlways)
        if (QWidget* w = Control(id)) w->hide();
    if (!IsSerial()) {
        for (int id : kHiddenInBoardMode)
            if (QWidget* w = Control(id)) w->hide();
    }

    setWindowTitle(QStringLiteral("PTP Module Information - %1").arg(label_));

    CreateViewer();

    if (IsSerial())
        timers_->Start(kDrainTimer, 100);
    else
        timers_->Start(kRefreshTimer, 1000);

    if (QWidget* w = Control(1066)) w->hide();

    grid_->Build(IsSerial());
    grid_->viewport()->repaint();
    emit started();
}

void MainWindow::OnTimer(int id) {
    if (id == kRefreshTimer) {
        RefreshAll();
    } else if (id == kDrainTimer) {
        // The port belongs to the worker: drains queue behind the requests in flight, one at
        // a time.
        if (channel_ == nullptr || drainPending_) return;
        drainPending_ = true;
        CModuleChannel* channel = channel_;
        worker_->Post(
            this,
            [channel] {
                channel->Drain();
                return PortLost(channel);
            },
            [this](bool lost) {
                drainPending_ = false;
                // A port that failed under the drain is opened again by the next read.
                if (lost) ShowConnectionStep(lumetra::BoardConnection::Step::StillDown);
            });
    }
}

void MainWindow::ShowConnectionStep(lumetra::BoardConnection::Step step) {
    if (step == lumetra::BoardConnection::Step::Sound) return;
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (lostAt_.isEmpty()) lostAt_ = now;
    if (IsSerial()) {
        const QString port = QString::fromStdString(info_.comPort);
        if (step == lumetra::BoardConnection::Step::StillDown)
            connectionStatus_->setText(
                QStringLiteral("Serial port %1 lost at %2; opening it again at the next read").arg(port, lostAt_));
        else
            connectionStatus_->setText(QStringLiteral("Serial port %1 lost at %2, back at %3").arg(port, lostAt_, now));
    } else if (step == lumetra::BoardConnection::Step::StillDown) {
        connectionStatus_->setText(
            QStringLiteral("Board connection lost at %1; opening it again every second").arg(lostAt_));
    } else {
        connectionStatus_->setText(QStringLiteral("Board connection lost at %1, back at %2").arg(lostAt_, now));
    }
    if (step == lumetra::BoardConnection::Step::Reopened) lostAt_.clear();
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
    if (Refreshing()) return;
    stopRefresh_ = std::make_shared<std::atomic<bool>>(false);
    groupsDone_ = 0;

    if (!IsSerial() && info_.connection != nullptr) {
        // At most one open a cycle; the viewer shares the connection and sees the new handle.
        lumetra::BoardConnection* connection = info_.connection;
        worker_->Post(this, [connection] { return connection->Recover(); },
                      [this](lumetra::BoardConnection::Step step) { ShowConnectionStep(step); });
    }
    if (IsSerial()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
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
    if (!IsSerial() || groupsDone_ >= groups.size()) return;
    refreshStatus_->setText(QStringLiteral("Reading %1 (%2 of %3)")
                                .arg(QString::fromLatin1(groups[groupsDone_].title))
                                .arg(groupsDone_ + 1)
                                .arg(groups.size()));
}

void MainWindow::StopRefresh() {
    if (!Refreshing()) return;
    stopRefresh_->store(true);
    stopButton_->setEnabled(false);
    refreshStatus_->setText(QStringLiteral("Stopping after the read in progress"));
}

void MainWindow::FinishRefresh() {
    stopRefresh_.reset();
    if (IsSerial()) QGuiApplication::restoreOverrideCursor();
    refreshStatus_->hide();
    stopButton_->hide();
    emit refreshed();
}

void MainWindow::RefreshGroup(GroupId group) {
    for (ReadId read : lumetra::Group(group).reads) PostRead(read, nullptr, {});
}

void MainWindow::RefreshRead(ReadId read) { PostRead(read, nullptr, {}); }

void MainWindow::PostRead(ReadId read, std::shared_ptr<std::atomic<bool>> stop,
                            std::function<void()> then) {
    lumetra::ModuleTarget* target = target_;
    worker_->Post(
        this,
        [target, read, stop] {
            ReadOutcome out;
            if (stop && stop->load()) {
                out.skipped = true;
                return out;
            }
            CModuleChannel* channel = target != nullptr && target->serial ? target->channel : nullptr;
            const bool lostBefore = PortLost(channel);
            out.ok = target != nullptr && lumetra::ReadRecords(*target, read, out.records);
            // The read opens a lost port again first; say whether the port is back or still gone.
            if (PortLost(channel))
                out.port = lumetra::BoardConnection::Step::StillDown;
            else if (lostBefore)
                out.port = lumetra::BoardConnection::Step::Reopened;
            return out;
        },
        [this, read, then = std::move(then)](const ReadOutcome& out) {
            ShowConnectionStep(out.port);
            if (!out.skipped) ShowRead(read, out);
            if (then) then();
        });
}

void MainWindow::ShowRead(ReadId read, const ReadOutcome& out) {
    for (const lumetra::FieldInfo& f : lumetra::GroupOfRead(read).fields) {
        if (f.read != read) continue;
        const QString text = out.ok ? FromModule(lumetra::FieldText(f, out.records)) : QStringLiteral("ERR");
        ShowText(f.controlId, text);
        ShowInGrid(f.controlId, text);
    }
}

void MainWindow::ShowText(int controlId, const QString& text) {
    // The field shows a text too long for it cut, and whole in its tooltip.
    if (ValueField* f = Field(controlId)) f->UpdateText(text);
}

void MainWindow::ShowInGrid(int controlId, const QString& text) { grid_->SetValueFor(controlId, text); }

void MainWindow::RefreshGrandmaster() { RefreshGroup(GroupId::Grandmaster); }
void MainWindow::RefreshParent() { RefreshGroup(GroupId::Parent); }
void MainWindow::RefreshUnit() { RefreshGroup(GroupId::Unit); }
void MainWindow::RefreshClockQuality() { RefreshGroup(GroupId::ClockQuality); }
void MainWindow::RefreshEthernet() { RefreshRead(ReadId::Ethernet); }
void MainWindow::RefreshMacAddress() { RefreshRead(ReadId::MacAddress); }
void MainWindow::RefreshModuleInfo() { RefreshGroup(GroupId::ModuleInfo); }
void MainWindow::RefreshClockSettings() { RefreshGroup(GroupId::ClockSettings); }
void MainWindow::RefreshPortSettings() { RefreshGroup(GroupId::PortSettings); }
void MainWindow::RefreshPps() { RefreshGroup(GroupId::Pps); }
void MainWindow::RefreshTod() { RefreshGroup(GroupId::Tod); }
void MainWindow::RefreshTimeProperties() { RefreshGroup(GroupId::TimeProperties); }
void MainWindow::RefreshPortState() { RefreshGroup(GroupId::PortState); }
void MainWindow::RefreshClockProperties() { RefreshGroup(GroupId::ClockProperties); }

void MainWindow::OnAutoRefresh(bool checked) {
    if (checked) {
        RefreshAll();
        timers_->Start(kRefreshTimer, 30000);
    } else {
        timers_->Stop(kRefreshTimer);
    }
}

void MainWindow::OnCommand(int id) {
    // A command waits for the module with the window alive; another command button pressed
    // meanwhile is ignored rather than interleaved with it.
    if (commandRunning_) return;
    auto it = commands_.find(id);
    if (it == commands_.end() || !it->second) return;
    commandRunning_ = true;
    it->second();
    commandRunning_ = false;
}

void MainWindow::SetCommandHandler(int id, std::function<void()> handler) {
    commands_[id] = std::move(handler);
}

void MainWindow::SystemCommand(int id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        AboutBox about(this);
        seams_.runner->Run(about);
    } else if ((id & 0xFFF0) == SC_CLOSE) {
        close();
    }
}

void MainWindow::OnGridCommand(int code) {
    if (code != 1) return;
    if (QTreeWidgetItem* row = grid_->currentItem(); row && row->isSelected())
        grid_->SetRowName(row, QStringLiteral("DblClick!"));
}

void MainWindow::PauseRefresh() {
    if (!IsSerial()) timers_->Stop(kRefreshTimer);
}

void MainWindow::ResumeRefresh() {
    if (!IsSerial()) timers_->Start(kRefreshTimer, 1000);
}

void MainWindow::CreateViewer() {
    // A tool window owned by this one: it goes when this window goes.
    viewer_ = new BoardViewer(info_, viewerTarget_, seams_, this, worker_.get());
    connect(viewer_, &BoardViewer::updateStarting, this, &MainWindow::PauseRefresh);
    connect(viewer_, &BoardViewer::updateEnded, this, &MainWindow::ResumeRefresh);
    connect(viewer_, &BoardViewer::connectionStep, this, &MainWindow::ShowConnectionStep);
    viewer_->show();
}

ValueField* MainWindow::Field(int controlId) const {
    auto it = fields_.find(controlId);
    return it == fields_.end() ? nullptr : it->second;
}

QWidget* MainWindow::Control(int controlId) const {
    return lumetra::ui::FindControl(this, controlId);
}
