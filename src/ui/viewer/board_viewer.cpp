// SPDX-License-Identifier: MIT
// BoardViewer: start, the two polling timers, the event log and the four commands.
#include "board_viewer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QPalette>
#include <QScreen>
#include <QTime>
#include <QTimer>

#include "board_texts.h"
#include "confirm_box.h"
#include "control_id.h"
#include "control_ids.h"
#include "eliding_label.h"
#include "self_closing_box.h"
#include "event_log_file.h"
#include "file_dialogs.h"
#include "image_update_dialog.h"
#include "reference_settings_dialog.h"
#include "value_field.h"
#include "viewer_layout.h"

namespace lumetra::ui {

using lumetra::NoticeIcon;

namespace {

using namespace viewer_controls;

// The value field of each board status text, and the board call that reads it.
struct StatusField {
    int id;
    std::string lumetra::BoardStatusTexts::*text;
    const char* call;
};
constexpr StatusField kStatusFields[] = {
    {kYear, &lumetra::BoardStatusTexts::year, "HORIX_CS_getTimeBcd"},
    {kDayOfYear, &lumetra::BoardStatusTexts::dayOfYear, "HORIX_CS_getTimeBcd"},
    {kTime, &lumetra::BoardStatusTexts::time, "HORIX_CS_getTimeBcd"},
    {kMillisecond, &lumetra::BoardStatusTexts::millisecond, "HORIX_CS_getTimeBcd"},
    {kMicrosecond, &lumetra::BoardStatusTexts::microsecond, "HORIX_CS_getTimeBcd"},
    {kTimeScale, &lumetra::BoardStatusTexts::timeScale, "HORIX_CS_getTimeScale"},
    {kTimeReference, &lumetra::BoardStatusTexts::timeRef, "HORIX_SS_getRef"},
    {kPpsReference, &lumetra::BoardStatusTexts::ppsRef, "HORIX_SS_getRef"},
    {kSynchronized, &lumetra::BoardStatusTexts::sync, "HORIX_SS_getSync"},
    {kHoldover, &lumetra::BoardStatusTexts::holdover, "HORIX_SS_getHoldover"},
    {kFreeRun, &lumetra::BoardStatusTexts::freeRun, "HORIX_SS_getFreeRun"},
    {kPtpMode, &lumetra::BoardStatusTexts::ptpMode, "HORIX_PTR_getMode"},
};

// Buttons that need the board's own calls; disabled without them.
constexpr int kBoardButtons[] = {kReset, kUpdate, kRefSettings};

const FileDialogOptions kLogDialog{
    QStringLiteral("Horix_Log.txt"),
    QStringLiteral("Log Files (*.txt)|*.txt|All Files (*.*)|*.*||"), true};
const FileDialogOptions kFpgaDialog{
    QStringLiteral("rt_fpga.bin"),
    QStringLiteral("FPGA Files (*.bin)|*.bin|All Files (*.*)|*.*||"), false};
const FileDialogOptions kFirmwareDialog{
    QStringLiteral("rt_fw.bin"),
    QStringLiteral("Firmware Files (*.bin)|*.bin|All Files (*.*)|*.*||"), false};

// Board texts are at most a few characters; a longer one is cut like a 255-byte buffer.
QString FromBoard(const std::string& text) {
    return QString::fromLatin1(text.data(), std::min<qsizetype>(qsizetype(text.size()), 254));
}

QString NowText() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

QString LastReadNote(const QString& at) { return QStringLiteral("last read at %1").arg(at); }

}  // namespace

BoardViewer::BoardViewer(ConnectionWorker& worker, const UiSeams& seams,
                         QWidget* parent)
    : QDialog(parent),
      worker_(worker),
      boardCalls_(worker.Can(lumetra::Capability::BoardCalls)),
      seams_(seams),
      timers_(seams.timers()) {
    // A tool window: small caption, no task-bar entry, and no close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Horix Viewer"));
    events_ = BuildViewerControls(*this);

    connect(Button(kSaveLog), &QPushButton::clicked, this, &BoardViewer::OnSaveLog);
    connect(Button(kReset), &QPushButton::clicked, this, &BoardViewer::OnReset);
    connect(Button(kRefSettings), &QPushButton::clicked, this, &BoardViewer::OnRefSettings);
    connect(Button(kUpdate), &QPushButton::clicked, this, &BoardViewer::OnUpdate);
    timers_->On(kStatusTimer, [this] { OnStatusTimer(); });
    timers_->On(kEventTimer, [this] { OnEventTimer(); });
}

BoardViewer::~BoardViewer() {
    // The timers go before the widgets they write into. Jobs of this window that are still on
    // the worker only touch the connection and the watcher, which they keep alive.
    timers_.reset();
}

void BoardViewer::Shutdown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    StopTimers();
    if (update_ != nullptr) update_->StopSending();
    hide();
}

void BoardViewer::setVisible(bool visible) {
    // The start runs once, before the window first appears, as a dialog's initialisation.
    if (visible && !initialised_) InitDialog();
    // Placed before it appears, so that the window manager frames it where it goes.
    if (visible) PlaceBesideParent();
    // It appears after the main window that is about to: the window manager keeps a window above
    // the one it belongs to only when it has that one already.
    if (visible && parentWidget() != nullptr && !parentWidget()->isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if (!shuttingDown_ && parentWidget()->isVisible()) show();
        });
        return;
    }
    QDialog::setVisible(visible);
}

void BoardViewer::closeEvent(QCloseEvent* event) {
    // The user cannot close the viewer (it has no close box); it goes with the main window.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void BoardViewer::InitDialog() {
    initialised_ = true;
    setWindowTitle(QStringLiteral("Horix Viewer - %1")
                       .arg(QString::fromUtf8(ConnectionInfo::Cut(worker_.Facts().label))));
    ShowVersions();
    worker_.Post([watcher = watcher_](lumetra::ModuleConnection& c) { watcher->LoadBaseline(c); });
    if (!boardCalls_)
        for (int id : kBoardButtons) Button(id)->setEnabled(false);
    StartTimers();
}

void BoardViewer::PlaceBesideParent() {
    // Both windows are placed with their frames, once the window manager has framed them too.
    if (QWidget* main = parentWidget()) ArrangeBesideMainWindow(*main, *this);
}

void BoardViewer::StartTimers() {
    timers_->Start(kStatusTimer, kStatusMs);
    timers_->Start(kEventTimer, kEventMs);
}

void BoardViewer::StopTimers() {
    timers_->Stop(kStatusTimer);
    timers_->Stop(kEventTimer);
}

QLabel* BoardViewer::Field(int id) const {
    for (const auto& f : ViewerFields())
        if (f.id == id) return qobject_cast<QLabel*>(FindControl(this, id));
    return nullptr;
}

QPushButton* BoardViewer::Button(int id) const {
    return qobject_cast<QPushButton*>(FindControl(this, id));
}

bool BoardViewer::Stale(int id) const {
    const QLabel* field = Field(id);
    return field != nullptr && field->palette().color(QPalette::WindowText) == ValueField::kStaleColour;
}

void BoardViewer::DrawStale(int id, bool stale, const QString& note) {
    auto* field = qobject_cast<ElidingLabel*>(Field(id));
    if (field == nullptr) return;
    QPalette p = field->palette();
    p.setColor(QPalette::WindowText, stale ? ValueField::kStaleColour : palette().color(QPalette::WindowText));
    field->setPalette(p);
    field->SetToolTipNote(note);
}

void BoardViewer::ShowValue(int id, const std::string& text, const std::string& why) {
    QLabel* field = Field(id);
    if (field == nullptr) return;
    if (why.empty()) {
        const QString shown = FromBoard(text);
        field->setText(shown);
        lastRead_[id] = {shown, NowText()};
        DrawStale(id, false, QString());
        return;
    }
    const QString notRead = QStringLiteral("Not read: ") + QString::fromStdString(why);
    const auto known = lastRead_.find(id);
    if (known == lastRead_.end()) {
        field->setText(QString::fromLatin1(lumetra::board_texts::kErr));
        DrawStale(id, false, notRead);
        return;
    }
    field->setText(known->second.text);
    DrawStale(id, true, LastReadNote(known->second.at) + QLatin1Char('\n') + notRead);
}

void BoardViewer::MarkStatusStale() {
    for (const StatusField& f : kStatusFields) {
        const auto known = lastRead_.find(f.id);
        if (known != lastRead_.end() && !Stale(f.id)) DrawStale(f.id, true, LastReadNote(known->second.at));
    }
}

void BoardViewer::ShowVersionTexts(const lumetra::VersionTexts& v, const lumetra::Outcome& read) {
    const std::string why = read ? std::string() : FailureText(read);
    for (const auto& [id, text] : {std::pair{kFirmwareVersion, &v.firmware}, std::pair{kFpgaVersion, &v.fpga}})
        ShowValue(id, *text, why);
}

void BoardViewer::AddToLog(const std::vector<std::string>& lines) {
    // Lines are only ever appended: no selection, no scrolling, no limit.
    for (const std::string& line : lines) events_->addItem(FromBoard(line));
}

void BoardViewer::ShowVersions() {
    struct Read {
        lumetra::VersionTexts texts;
        lumetra::Outcome outcome;
    };
    worker_.Post(
        this,
        [](lumetra::ModuleConnection& c) {
            Read r;
            r.outcome = lumetra::ReadVersionsChecked(c, r.texts);
            return r;
        },
        [this](const Read& r) { ShowVersionTexts(r.texts, r.outcome); });
}

void BoardViewer::OnStatusTimer() {
    if (shuttingDown_) return;
    // A slow board keeps one poll in flight, not a pile of them; a second without an answer
    // makes what it showed grey.
    if (statusPending_) {
        if (++statusTicksMissed_ == kStaleAfterTicks) MarkStatusStale();
        return;
    }
    statusPending_ = true;
    statusTicksMissed_ = 0;
    worker_.Post(
        this, [](lumetra::ModuleConnection& c) { return lumetra::ReadBoardStatusValues(c); },
        [this](const lumetra::BoardStatusValues& v) {
            statusPending_ = false;
            const lumetra::BoardStatusTexts s = lumetra::StatusTexts(v);
            // A field that could not be read tells why in its tooltip; over the serial line the
            // board's own states cannot be read at all.
            for (const StatusField& f : kStatusFields) {
                std::string why = v.why.*f.text;
                if (why.empty() && !boardCalls_ && s.*f.text == lumetra::board_texts::kErr)
                    why = std::string(f.call) + ": the board's state is not available on this connection";
                ShowValue(f.id, s.*f.text, why);
            }
        });
}

void BoardViewer::OnEventTimer() {
    if (!boardCalls_ || eventsPending_ || shuttingDown_) return;
    eventsPending_ = true;
    struct Tick {
        lumetra::LinkStep step = lumetra::LinkStep::Sound;
        std::vector<std::string> lines;
    };
    worker_.Post(
        this,
        [watcher = watcher_](lumetra::ModuleConnection& c) {
            Tick tick;
            // A connection the library gave up on is opened again here, at most once a
            // second; the status polls and the main window use it as well.
            tick.step = c.Recover();
            tick.lines = watcher->Tick(c);
            return tick;
        },
        [this](const Tick& tick) {
            eventsPending_ = false;
            if (tick.step != lumetra::LinkStep::Sound) emit connectionStep(tick.step);
            if (tick.step == lumetra::LinkStep::Reopened) ShowVersions();
            AddToLog(tick.lines);
        });
}

void BoardViewer::OnSaveLog() {
    const auto path = RunFileDialog(*seams_.runner, this, kLogDialog);
    if (!path) return;
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(events_->count()));
    for (int i = 0; i < events_->count(); ++i)
        lines.push_back(events_->item(i)->text().toLatin1().toStdString());
    if (const auto why = AppendLogLines(QFile::encodeName(*path).toStdString(), lines))
        seams_.notifier->Notify("Log File Write Error !!\n\n" + path->toStdString() + ": " + *why, NoticeIcon::None);
}

void BoardViewer::OnReset() {
    if (resetting_ || shuttingDown_) return;
    // The board's clock, references and outputs start again: asked first, Cancel by default.
    // Without the board's calls there is nothing to ask about; the failure says why.
    const bool yes = !worker_.Can(lumetra::Capability::BoardCalls) || AskFirst(this, *seams_.runner,
                              {QStringLiteral("Reset Horix"),
                               QStringLiteral("Reset the timing board: it restarts, and it does not serve time "
                                              "until it has synchronised again. The viewer shows it again after "
                                              "4 seconds."),
                               QStringLiteral("Reset Board"), true});
    if (!yes || resetting_ || shuttingDown_) return;
    resetting_ = true;
    lumetra::Clock* clock = seams_.clock;
    // The board restarts; the wait for it runs on the worker, so the windows stay alive while
    // the polls queue behind it.
    struct Reset {
        lumetra::BoardResetResult result;
        std::string line;  // the log's line for it
    };
    worker_.Post(
        this,
        [clock](lumetra::ModuleConnection& c) {
            Reset done{lumetra::ResetBoardAndWait(c, *clock), {}};
            if (done.result.reset) done.line = lumetra::ActionLine(c, "Board reset");
            return done;
        },
        [this](const Reset& done) {
            if (shuttingDown_) return;
            const lumetra::BoardResetResult& r = done.result;
            if (!r.reset) {
                seams_.notifier->Notify("Error on reset command...\n" + lumetra::FailureText(r.reset),
                                        NoticeIcon::Error);
                resetting_ = false;
                return;
            }
            AddToLog({done.line});
            SelfClosingBox box(this, seams_.timers);
            box.SetMessage(QStringLiteral("Board Reseted!!!"));
            seams_.runner->Run(box);
            if (shuttingDown_) return;
            ShowVersionTexts(r.versions, r.versionRead);
            resetting_ = false;
        });
}

void BoardViewer::OnRefSettings() {
    ReferenceSettingsDialog dialog(seams_, worker_, this);
    seams_.runner->Run(dialog);
}

std::optional<QString> BoardViewer::ChooseImageFile(const FileDialogOptions& options,
                                                    uint32_t kind) {
    for (;;) {
        const auto path = RunFileDialog(*seams_.runner, this, options);
        if (!path || shuttingDown_) return std::nullopt;
        const lumetra::ImageCheck check = lumetra::CheckImageFile(QFile::encodeName(*path).toStdString(), kind);
        if (check.ok) return path;
        // Refused at once, before anything else is asked or sent; the dialog comes back so
        // that another file can be chosen.
        seams_.notifier->Notify(path->toStdString() + " cannot be the " +
                                    (kind == HORIX_IMAGE_FPGA ? "FPGA" : "firmware") + " image: " + check.reason,
                                NoticeIcon::Error);
    }
}

void BoardViewer::OnUpdate() {
    StopTimers();
    emit updateStarting();

    const auto fpga = ChooseImageFile(kFpgaDialog, HORIX_IMAGE_FPGA);
    const auto firmware = fpga ? ChooseImageFile(kFirmwareDialog, HORIX_IMAGE_FIRMWARE) : std::nullopt;
    if (shuttingDown_) return;
    if (!fpga || !firmware) {
        StartTimers();
        emit updateEnded();
        return;
    }

    std::string ended;
    {
        ImageUpdateDialog dialog(QFile::encodeName(*fpga).toStdString(), QFile::encodeName(*firmware).toStdString(),
                                 seams_, worker_, this);
        update_ = &dialog;
        seams_.runner->Run(dialog);
        update_ = nullptr;
        ended = dialog.EndText();
    }
    if (shuttingDown_) return;
    worker_.Post(
        this, [ended](lumetra::ModuleConnection& c) { return lumetra::ActionLine(c, ended); },
        [this](const std::string& line) { AddToLog({line}); });

    // The board may now run other images.
    ShowVersions();
    // Whatever happened on the board during the update is not news: take it as the baseline.
    timers_->Start(kStatusTimer, kStatusMs);
    worker_.Post([watcher = watcher_](lumetra::ModuleConnection& c) { watcher->LoadBaseline(c); });
    timers_->Start(kEventTimer, kEventMs);
    emit updateEnded();
}

}  // namespace lumetra::ui
