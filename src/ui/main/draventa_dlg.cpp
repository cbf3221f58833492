// CDraventaDlg: start of the main window, its refresh cycle, timers and messages.
#include "draventa_dlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTime>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "about_dlg.h"
#include "board_connection.h"
#include "control_id.h"
#include "horix_viewer.h"
#include "main_window_layout.h"
#include "mod_static.h"
#include "module_channel.h"
#include "pictures.h"
#include "prop_grid_ctrl.h"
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

// The limit counts bytes of UTF-8, not characters, so a text with multi-byte characters keeps
// fewer than 255 of them.
QString FromModule(const std::string& text) {
    const std::string_view cut = lumetra::CutUtf8(text, kTextMax);
    return QString::fromUtf8(cut.data(), static_cast<qsizetype>(cut.size()));
}

// Wait cursor for the lifetime of the guard, when asked for.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. The flag is
    // remembered so that a guard that set nothing restores nothing.
    explicit WaitCursor(bool on) : on_(on) {
        if (on_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (on_) QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and take away one that somebody else had set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool on_;
};

}  // namespace

// Builds the controls and connects them, but starts no timer and reads no value; that waits for
// InitDialog, when the window is first shown.
CDraventaDlg::CDraventaDlg(HORIX_BoardObj* board, std::string_view label,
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
      timers_(seams.timers()) {
    setWindowTitle(QStringLiteral("PTP Module Information"));
    // A top-level window of its own, so that it shows in the task bar.
    setWindowFlag(Qt::Window, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    // The controls have to exist before anything below: the field map, the uses of layout() and
    // the lookups through Control() all depend on them.
    grid_ = lumetra::ui::BuildMainWindowControls(*this);
    for (CModStatic* f : findChildren<CModStatic*>()) fields_[lumetra::ui::ControlIdOf(f)] = f;

    // The window menu of this platform: a menu bar entry holding the window commands.
    auto* bar = new QMenuBar(this);
    windowMenu_ = bar->addMenu(QStringLiteral("&Window"));
    connect(windowMenu_->addAction(QStringLiteral("&Close")), &QAction::triggered, this,
            [this] { SystemCommand(SC_CLOSE); });
    layout()->setMenuBar(bar);

    // One line under the groups: a lost board connection and its return.
    connectionStatus_ = new QLabel(this);
    connectionStatus_->setObjectName(QStringLiteral("connectionStatus"));
    connectionStatus_->hide();
    layout()->addWidget(connectionStatus_);

    // A picture that is absent or of another type is skipped. The lambda takes its own copy of the
    // entry, because it runs long after the loop variable is gone.
    for (const auto& p : lumetra::ui::PictureRefreshes()) {
        auto* picture = qobject_cast<CRefreshPicture*>(Control(p.pictureId));
        if (!picture) continue;
        connect(picture, &CRefreshPicture::clicked, this, [this, p] { RefreshGroup(p.group); });
    }
    if (auto* single = qobject_cast<QAbstractButton*>(Control(1013)))
        connect(single, &QAbstractButton::clicked, this, &CDraventaDlg::RefreshAll);
    // The clicked signal comes from the user's click and not from setChecked(), so ticking the box
    // from code does not start the refreshing.
    if (auto* autoRefresh = qobject_cast<QCheckBox*>(Control(1014)))
        connect(autoRefresh, &QCheckBox::clicked, this, &CDraventaDlg::OnAutoRefresh);
    // Only the id is bound here. OnCommand looks the handler up at the moment of the click, so
    // handlers may be plugged in or replaced after construction.
    for (int id : kCommandButtons) {
        if (auto* b = qobject_cast<QAbstractButton*>(Control(id)))
            connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    connect(grid_, &CPropGridCtrl::commandNotified, this, &CDraventaDlg::OnGridCommand);
    timers_->SetHandler([this](int id) { OnTimer(id); });
}

CDraventaDlg::~CDraventaDlg() {
    // The timers go before the widgets they would write into.
    timers_.reset();
}

void CDraventaDlg::setVisible(bool visible) {
    // The start runs once, before the window first appears, as a dialog's initialisation.
    if (visible && !initialised_) InitDialog();
    QDialog::setVisible(visible);
}

void CDraventaDlg::InitDialog() {
    // Set first, so that showing the window again from within the start, for instance from a slot
    // on started(), does not run it twice.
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

    // Just one of the two timers runs. A serial connection is drained every 100 ms and its values
    // are read on request; in board mode all values are read every 1000 ms, the first time one
    // second after the start.
    if (IsSerial())
        timers_->Start(kDrainTimer, 100);
    else
        timers_->Start(kRefreshTimer, 1000);

    if (QWidget* w = Control(1066)) w->hide();

    grid_->Build(IsSerial());
    grid_->viewport()->repaint();
    // Emitted while the window is still hidden on its first show, since setVisible() calls the
    // base class only after this method returns.
    emit started();
}

void CDraventaDlg::OnTimer(int id) {
    if (id == kRefreshTimer) {
        RefreshAll();
    } else if (id == kDrainTimer) {
        if (channel_) channel_->Drain();
    }
}

// Keeps the status line in step with the connection. A loss noticed at 10:00:00 keeps that time
// through every failed attempt; if an attempt at 10:00:05 succeeds, the line reads "lost at
// 10:00:00, back at 10:00:05".
void CDraventaDlg::RecoverBoard() {
    if (IsSerial() || info_.connection == nullptr) return;
    // At most one open a cycle; the viewer shares the connection and sees the new handle too.
    const lumetra::BoardConnection::Step step = info_.connection->Recover();
    // A sound connection leaves the line alone, so the notice of the last return stays visible
    // until the next loss.
    if (step == lumetra::BoardConnection::Step::Sound) return;
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    // Only the first cycle after a loss sets the time. If that same cycle also reopens the board,
    // both times in the text are equal.
    if (lostAt_.isEmpty()) lostAt_ = now;
    if (step == lumetra::BoardConnection::Step::StillDown) {
        connectionStatus_->setText(
            QStringLiteral("Board connection lost at %1; opening it again every second").arg(lostAt_));
    } else {
        connectionStatus_->setText(QStringLiteral("Board connection lost at %1, back at %2").arg(lostAt_, now));
        // Cleared so that the next loss records its own time instead of repeating this one.
        lostAt_.clear();
    }
    connectionStatus_->show();
}

void CDraventaDlg::keyPressEvent(QKeyEvent* event) {
    // Escape would close the dialog the window is made of; only the close box and the menu do.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Recovery comes before the reads so that they can already use a reopened board. The refreshed()
// signal goes out while the wait cursor is still set, because the guard ends with the method.
// Refreshing a single group or read does none of this: no recovery, no cursor, no signal.
void CDraventaDlg::RefreshAll() {
    RecoverBoard();
    WaitCursor cursor(IsSerial());
    for (const lumetra::GroupInfo& g : lumetra::AllGroups()) RefreshGroup(g.id);
    emit refreshed();
}

void CDraventaDlg::RefreshGroup(GroupId group) {
    for (ReadId read : lumetra::Group(group).reads) RefreshRead(read);
}

// One read fills one set of records, from which all its fields are formatted. If the read fails or
// there is no target, each of those fields shows "ERR" in the window and in the grid, and its
// earlier value is not kept.
void CDraventaDlg::RefreshRead(ReadId read) {
    lumetra::ModuleRecords records;
    const bool ok = target_ != nullptr && lumetra::ReadRecords(*target_, read, records);
    for (const lumetra::FieldInfo& f : lumetra::GroupOfRead(read).fields) {
        // A group can hold fields of several reads. Those of the others are passed over, as these
        // records were not filled for them.
        if (f.read != read) continue;
        const QString text = ok ? FromModule(lumetra::FieldText(f, records)) : QStringLiteral("ERR");
        ShowText(f.controlId, text);
        ShowInGrid(f.controlId, text);
    }
}

// Ids without a text field in the window are ignored here; RefreshRead still hands their value to
// the grid.
void CDraventaDlg::ShowText(int controlId, const QString& text) {
    if (CModStatic* f = Field(controlId)) {
        f->UpdateText(text);
        f->setToolTip(text);
    }
}

void CDraventaDlg::ShowInGrid(int controlId, const QString& text) { grid_->SetValueFor(controlId, text); }

void CDraventaDlg::RefreshGrandmaster() { RefreshGroup(GroupId::Grandmaster); }
void CDraventaDlg::RefreshParent() { RefreshGroup(GroupId::Parent); }
void CDraventaDlg::RefreshUnit() { RefreshGroup(GroupId::Unit); }
void CDraventaDlg::RefreshClockQuality() { RefreshGroup(GroupId::ClockQuality); }
// This and the next one go by read, not by group, so only the fields of that one read change.
void CDraventaDlg::RefreshEthernet() { RefreshRead(ReadId::Ethernet); }
void CDraventaDlg::RefreshMacAddress() { RefreshRead(ReadId::MacAddress); }
void CDraventaDlg::RefreshModuleInfo() { RefreshGroup(GroupId::ModuleInfo); }
void CDraventaDlg::RefreshClockSettings() { RefreshGroup(GroupId::ClockSettings); }
void CDraventaDlg::RefreshPortSettings() { RefreshGroup(GroupId::PortSettings); }
void CDraventaDlg::RefreshPps() { RefreshGroup(GroupId::Pps); }
void CDraventaDlg::RefreshTod() { RefreshGroup(GroupId::Tod); }
void CDraventaDlg::RefreshTimeProperties() { RefreshGroup(GroupId::TimeProperties); }
void CDraventaDlg::RefreshPortState() { RefreshGroup(GroupId::PortState); }
void CDraventaDlg::RefreshClockProperties() { RefreshGroup(GroupId::ClockProperties); }

// Ticking the box reads everything at once and then every 30 seconds, counted from the end of that
// first refresh. It uses the same timer as board mode's one-second refresh; the box is hidden
// there, so the two intervals do not compete.
void CDraventaDlg::OnAutoRefresh(bool checked) {
    if (checked) {
        RefreshAll();
        timers_->Start(kRefreshTimer, 30000);
    } else {
        timers_->Stop(kRefreshTimer);
    }
}

// An id with no handler, or with an empty one, does nothing.
void CDraventaDlg::OnCommand(int id) {
    auto it = commands_.find(id);
    if (it != commands_.end() && it->second) it->second();
}

// A second handler for the same id replaces the first, and an empty function switches the button
// off.
void CDraventaDlg::SetCommandHandler(int id, std::function<void()> handler) {
    commands_[id] = std::move(handler);
}

// As with Windows system commands, the low four bits are not part of the command: 0xF063 is masked
// to 0xF060. A command id compared here must therefore have those bits clear to match.
void CDraventaDlg::SystemCommand(int id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        seams_.runner->Run(about);
    } else if ((id & 0xFFF0) == SC_CLOSE) {
        close();
    }
}

void CDraventaDlg::OnGridCommand(int code) {
    if (code != 1) return;
    // In Qt the current row need not be selected, so both are checked before the row is renamed.
    if (QTreeWidgetItem* row = grid_->currentItem(); row && row->isSelected())
        grid_->SetRowName(row, QStringLiteral("DblClick!"));
}

// Pausing and resuming touch the timer only in board mode. In serial mode the drain timer and a
// running auto refresh carry on, yet the event still counts as handled. Resuming must use the same
// 1000 ms as InitDialog, or the refresh would change pace after a pause.
bool CDraventaDlg::event(QEvent* event) {
    if (event->type() == WM_PAUSE_REFRESH) {
        if (!IsSerial()) timers_->Stop(kRefreshTimer);
        return true;
    }
    if (event->type() == WM_RESUME_REFRESH) {
        if (!IsSerial()) timers_->Start(kRefreshTimer, 1000);
        return true;
    }
    return QDialog::event(event);
}

void CDraventaDlg::CreateViewer() {
    // A tool window owned by this one: it goes when this window goes.
    viewer_ = new CHorixViewer(info_, viewerTarget_, seams_, this);
    viewer_->show();
}

// Looks only in the map filled by the constructor, so a text field added later is not found and
// gives null.
CModStatic* CDraventaDlg::Field(int controlId) const {
    auto it = fields_.find(controlId);
    return it == fields_.end() ? nullptr : it->second;
}

// Searches the child widgets by object name on each call and finds controls of any type, unlike
// Field(); the result is null if there is none, which callers have to check.
QWidget* CDraventaDlg::Control(int controlId) const {
    return lumetra::ui::FindControl(this, controlId);
}
