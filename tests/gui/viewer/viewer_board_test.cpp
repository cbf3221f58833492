// SPDX-License-Identifier: MIT
// The board viewer in board mode against horix-sim: start, status, events, log file, reset,
// image update, and the pause and resume of the main window around an update.
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QAccessible>
#include <QFile>
#include <map>
#include <set>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "horix.h"
#include "main_window.h"
#include "image_update_dialog.h"
#include "board_module_connection.h"
#include "board_viewer.h"
#include "control_ids.h"
#include "control_id.h"
#include "eliding_label.h"
#include "sim_process.h"
#include "viewer_harness.h"

using lumetra::NoticeIcon;
using lumetra::ui::BoardViewer;
using lumetra::ui::ElidingLabel;
using lumetra::ui::ImageUpdateDialog;
using lumetra::ui::MainWindow;
using viewer_test::Fire;
using namespace lumetra::ui::viewer_controls;

namespace {

// One viewer on board 0 of a fresh emulator.
struct Harness {
    // A failed start is kept in ok instead of being checked here: a QVERIFY in a constructor would
    // leave just the constructor, so each test begins with QVERIFY(h.ok). If the emulator does not
    // start, && skips ConnectBoard.
    Harness() {
        ok = sim.Start({"--no-pacing", "--phase-ms", "5"}) && seams.ConnectBoard();
    }
    // The viewer was built on *seams.worker, so it goes before the worker, and the emulator stops
    // last, while nothing is using it any more. Both resets do nothing on an empty pointer, as
    // when a test never called Open or has moved the worker away.
    ~Harness() {
        viewer.reset();
        seams.worker.reset();
        sim.Stop();
    }
    // Call it after ok is checked, as it dereferences the worker. Settle lets the work begun by
    // opening finish, so the versions can be read as soon as this returns.
    BoardViewer& Open() {
        viewer = std::make_unique<BoardViewer>(*seams.worker, seams.Seams());
        viewer->show();
        viewer_test::Settle();
        return *viewer;
    }
    QString Text(int id) const { return viewer->Field(id)->text(); }
    // The cast gives null for a field that is not an ElidingLabel and the result is used
    // unchecked, so ask just for ids whose field is one, such as those in kStatusIds.
    QString Note(int id) const { return qobject_cast<ElidingLabel*>(viewer->Field(id))->ToolTipNote(); }
    // A copy of the list at this moment, in list order. New events come at the end, so after two
    // lines the next one is Lines()[2]. Call it again after each tick.
    QStringList Lines() const {
        QStringList lines;
        for (int i = 0; i < viewer->EventList()->count(); ++i)
            lines << viewer->EventList()->item(i)->text();
        return lines;
    }
    // One event tick by hand. The tests read the list straight after it, with no Settle of their
    // own.
    bool Events() { return Fire(viewer->Timers(), BoardViewer::kEventTimer); }
    // done starts false, so a command that never reports success counts as failed. The tests wrap
    // it in QVERIFY: a fault that was not set would otherwise make a later check pass or fail for
    // the wrong reason.
    bool Ctl(const std::vector<std::string>& args) {
        bool done = false;
        sim.Ctl(args, &done);
        return done;
    }

    lumetra::test::SimProcess sim;
    viewer_test::ScriptedSeams seams;
    std::unique_ptr<BoardViewer> viewer;
    bool ok = false;
};

// The twelve fields a status tick fills. The two version fields are left out: they are read on
// opening and after a reset, not by the tick.
constexpr int kStatusIds[] = {kYear,          kDayOfYear,    kTime,         kMillisecond, kMicrosecond, kTimeScale,
                              kTimeReference, kPpsReference, kSynchronized, kHoldover,    kFreeRun,     kPtpMode};

// Matches a whole log line whatever its time: Line("Board reset") accepts "2031/045 12:00:09 :
// Board reset" but not the same line with more words after it. The tail is escaped, so characters
// such as "." or "(" in it stand for themselves.
QRegularExpression Line(const QString& tail) {
    return QRegularExpression(QStringLiteral("^\\d{4}/\\d{3} \\d{2}:\\d{2}:\\d{2} : ") +
                              QRegularExpression::escape(tail) + QLatin1Char('$'));
}

}  // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own Harness, so faults,
// references and log lines left by one test do not reach the next.
class ViewerBoardTest : public QObject {
    Q_OBJECT
private slots:
    void startShowsCaptionVersionsAndStartsBothTimers();
    void everyControlAndValueIsNamed();
    void statusTimerFillsEveryField();
    void hungBoardLeavesItsValuesGreyAfterASecond();
    void unchangedTimestampsLogNothing();
    void referenceSwitchLogsBothKindsInTableOrder();
    void holdoverLogsStateChangeBeforeEntry();
    void saveLogTwiceAppendsTwiceWithCrLf();
    void unwritableLogPathShowsWriteError();
    void resetWaitsThroughTheClockAndReadsVersionsAgain();
    void updateUploadsBothImagesAndClosesAfterTenDoneTicks();
    void cancelledFileDialogResumesBothWindows();
    void chosenFilesThatCannotBeImagesAreRefusedAtOnce();
    void refSettingsRunsItsDialogWithTheTimersRunning();
};

void ViewerBoardTest::everyControlAndValueIsNamed() {
    Harness h;
    QVERIFY(h.ok);
    BoardViewer& v = h.Open();
    // What a screen reader says for each control and value (every widget with a control id).
    QStringList unnamed;
    // insert().second is false when the name is already there, which is how two values with the
    // same spoken name are caught.
    std::set<QString> names;
    int values = 0;
    for (QWidget* w : v.findChildren<QWidget*>()) {
        const int id = lumetra::ui::ControlIdOf(w);
        // Plain captions and frames have neither an id nor keyboard focus and may stay unnamed. A
        // widget that takes focus is checked even without an id, since the user can land on it.
        if (id == 0 && w->focusPolicy() == Qt::NoFocus) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        const QString name = a->text(QAccessible::Name).trimmed();
        // Collected rather than failed at once, so that one run lists every unnamed widget with
        // its class and id.
        if (name.isEmpty()) unnamed << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + QString::number(id);
        if (qobject_cast<ElidingLabel*>(w) && id != 0) {
            ++values;
            // The same label in two boxes is told apart by its box.
            QVERIFY2(names.insert(name).second, qPrintable(name));
        }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // Without this floor the test would pass on a window where no value was found at all.
    QVERIFY(values >= 10);
}

void ViewerBoardTest::startShowsCaptionVersionsAndStartsBothTimers() {
    Harness h;
    QVERIFY(h.ok);
    BoardViewer& v = h.Open();
    QCOMPARE(v.windowTitle(), QStringLiteral("Horix Viewer - 0-0"));
    // The emulator's stored images carry versions 2.10 (firmware) and 1.07 (FPGA).
    QCOMPARE(h.Text(kFirmwareVersion), QStringLiteral("2.10"));
    QCOMPARE(h.Text(kFpgaVersion), QStringLiteral("1.07"));
    // The timers are fired by hand in these tests, so the periods are checked as numbers here: 200
    // ms for the status, 1000 ms for the events.
    QCOMPARE(v.Timers().Period(BoardViewer::kStatusTimer), 200);
    QCOMPARE(v.Timers().Period(BoardViewer::kEventTimer), 1000);
    for (int id : {kUpdate, kReset, kSaveLog, kRefSettings}) QVERIFY(v.Button(id)->isEnabled());
    // Nothing but the versions is read before the first tick.
    QCOMPARE(h.Text(kYear), QStringLiteral("-"));
    QCOMPARE(h.Text(kPtpMode), QStringLiteral("-"));
    // A tool window without a close button: the window flags are part of what the viewer promises.
    QVERIFY(v.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!v.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

void ViewerBoardTest::statusTimerFillsEveryField() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kStatusTimer));
    // The board's clock is running, so the time fields are checked by shape, not by value. The
    // shapes also pin the zero padding: day 7 has to read "007", and 5 ms "005".
    QVERIFY(QRegularExpression(QStringLiteral("^20\\d\\d$")).match(h.Text(kYear)).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{3}$")).match(h.Text(kDayOfYear)).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(h.Text(kTime)).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{3}$")).match(h.Text(kMillisecond)).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{3}$")).match(h.Text(kMicrosecond)).hasMatch());
    QCOMPARE(h.Text(kTimeScale), QStringLiteral("UTC"));
    QCOMPARE(h.Text(kTimeReference), QStringLiteral("GPS"));
    QCOMPARE(h.Text(kPpsReference), QStringLiteral("GPS"));
    QCOMPARE(h.Text(kSynchronized), QStringLiteral("Yes"));
    QCOMPARE(h.Text(kHoldover), QStringLiteral("No"));
    QCOMPARE(h.Text(kFreeRun), QStringLiteral("No"));
    QCOMPARE(h.Text(kPtpMode), QStringLiteral("Slave Only"));

    // A board that stops answering: every field keeps the value last read, grey, with when it
    // was read and which call failed; the next tick that reads it shows it current again.
    std::map<int, QString> shown;
    // Taken before the fault is set. The clock fields would differ if they were read again, so
    // finding the same texts later shows that they were kept.
    for (int id : kStatusIds) shown[id] = h.Text(id);
    QVERIFY(h.Ctl({"fault", "fail=100"}));
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kStatusTimer));
    // The note has two lines: the time of the last good read, then the failed call and its status.
    // There is no "$" at the end, so the words that explain the status are left open.
    const QRegularExpression note(
        QStringLiteral("^last read at \\d\\d:\\d\\d:\\d\\d\nNot read: HORIX_\\w+ failed, status 14: "));
    for (int id : kStatusIds) {
        QCOMPARE(h.Text(id), shown[id]);
        QVERIFY(h.viewer->Stale(id));
        QVERIFY2(note.match(h.Note(id)).hasMatch(), qPrintable(h.Note(id)));
    }
    // Two fields with different calls: each note has to name the call behind its own field, not
    // merely the first one that failed in the tick.
    QVERIFY(h.Note(kTime).contains(QStringLiteral("HORIX_CS_getTimeBcd")));
    QVERIFY(h.Note(kFreeRun).contains(QStringLiteral("HORIX_SS_getFreeRun")));
    QVERIFY(h.Ctl({"clear"}));
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kStatusTimer));
    QCOMPARE(h.Text(kTimeReference), QStringLiteral("GPS"));
    // A good read has to take away both marks, the grey and the note. A note left behind would
    // report a failure that is over.
    for (int id : kStatusIds) {
        QVERIFY(!h.viewer->Stale(id));
        QCOMPARE(h.Note(id), QString());
    }
}

void ViewerBoardTest::hungBoardLeavesItsValuesGreyAfterASecond() {
    // A short reply bound: the hang costs a fraction of a second, not 10 s.
    qputenv("HORIX_REPLY_TIMEOUT_MS", "300");
    // The variable is set just while the harness starts the emulator and connects. It is cleared
    // before the first QVERIFY, which may return early, so the tests that follow in this process
    // do not inherit the short bound.
    Harness h;
    qunsetenv("HORIX_REPLY_TIMEOUT_MS");
    QVERIFY(h.ok);
    h.Open();
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kStatusTimer));
    std::map<int, QString> shown;
    for (int id : kStatusIds) shown[id] = h.Text(id);

    // The poll hangs: the ticks of the next second are skipped, and at its end what the window
    // shows is drawn as not current.
    QVERIFY(h.Ctl({"fault", "hang=on"}));
    // The host is fired directly, with no Settle between the ticks, so the hung poll stays
    // outstanding while they pass. The cast is needed because Timers() is used through the
    // TimerHost interface, while these tests run on a ManualTimerHost.
    auto& timers = static_cast<lumetra::ui::ManualTimerHost&>(h.viewer->Timers());
    QVERIFY(timers.Fire(BoardViewer::kStatusTimer));
    // The Fire above sends the poll that hangs, and the loop stops one tick short of the limit.
    // With a limit of 5, ticks 1 to 4 must leave the value current, and the Fire after the loop is
    // the fifth, which turns it grey.
    for (int tick = 1; tick < BoardViewer::kStaleAfterTicks; ++tick) {
        QVERIFY(timers.Fire(BoardViewer::kStatusTimer));
        QVERIFY(!h.viewer->Stale(kTime));
    }
    QVERIFY(timers.Fire(BoardViewer::kStatusTimer));
    // The note holds the time alone here: the call is still waiting, so there is no failure to
    // name yet. The "$" in the pattern checks that nothing follows.
    for (int id : kStatusIds) {
        QCOMPARE(h.Text(id), shown[id]);
        QVERIFY(h.viewer->Stale(id));
        QVERIFY2(QRegularExpression(QStringLiteral("^last read at \\d\\d:\\d\\d:\\d\\d$")).match(h.Note(id)).hasMatch(),
                 qPrintable(h.Note(id)));
    }
    // The reply bound passes: still the values last read, grey, now with the call that failed.
    viewer_test::Settle();
    // The texts must survive the step from "no answer yet" to "failed" as well; the note is what
    // changes.
    for (int id : kStatusIds) {
        QCOMPARE(h.Text(id), shown[id]);
        QVERIFY(h.viewer->Stale(id));
        QVERIFY2(h.Note(id).contains(QStringLiteral("\nNot read: HORIX_")), qPrintable(h.Note(id)));
    }

    // The board answers again: the event tick opens it again and the values are current.
    QVERIFY(h.Ctl({"clear"}));
    QVERIFY(h.Events());
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kStatusTimer));
    for (int id : kStatusIds) QVERIFY2(!h.viewer->Stale(id), qPrintable(QString::number(id)));
    QCOMPARE(h.Text(kTimeReference), QStringLiteral("GPS"));
    // Nothing happened on the board: nothing is logged.
    QCOMPARE(h.viewer->EventList()->count(), 0);
}

void ViewerBoardTest::unchangedTimestampsLogNothing() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    // Two ticks, so that neither the first look at the board's timestamps nor the comparison after
    // it is taken for an event.
    QVERIFY(h.Events());
    QVERIFY(h.Events());
    QCOMPARE(h.viewer->EventList()->count(), 0);
}

void ViewerBoardTest::referenceSwitchLogsBothKindsInTableOrder() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    // One command changes both references, so a single tick finds two changes. The lines must come
    // in a fixed order, time before PPS, whatever order they happened in.
    QVERIFY(h.Ctl({"ref", "PTP", "HOST"}));
    QVERIFY(h.Events());
    const QStringList lines = h.Lines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(Line("Time reference changed -> PTP").match(lines[0]).hasMatch(), qPrintable(lines[0]));
    QVERIFY2(Line("PPS reference changed -> HOST").match(lines[1]).hasMatch(), qPrintable(lines[1]));

    // The baseline followed: the next tick logs nothing more; a switch back logs again.
    QVERIFY(h.Events());
    QCOMPARE(h.Lines().size(), 2);
    // With one argument the time reference alone is switched, so one line is added and the total
    // is 3, not 4.
    QVERIFY(h.Ctl({"ref", "GPS"}));
    QVERIFY(h.Events());
    QCOMPARE(h.Lines().size(), 3);
    QVERIFY2(Line("Time reference changed -> GPS").match(h.Lines()[2]).hasMatch(),
             qPrintable(h.Lines()[2]));
    // Adding lines must not select any of them.
    QVERIFY(h.viewer->EventList()->selectedItems().isEmpty());
}

void ViewerBoardTest::holdoverLogsStateChangeBeforeEntry() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    // One command gives two lines in the same tick: the change of state first, then the entry into
    // holdover.
    QVERIFY(h.Ctl({"holdover", "on"}));
    QVERIFY(h.Events());
    const QStringList lines = h.Lines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(Line("Holdover state changed -> State Yes").match(lines[0]).hasMatch(), qPrintable(lines[0]));
    QVERIFY2(Line("Entry into holdover").match(lines[1]).hasMatch(), qPrintable(lines[1]));

    // A tick whose timestamp reads fail logs nothing and keeps the baseline, so the change is
    // logged once the board answers again.
    QVERIFY(h.Ctl({"sync", "off"}));
    QVERIFY(h.Ctl({"fault", "fail=100"}));
    QVERIFY(h.Events());
    QCOMPARE(h.Lines().size(), 2);
    QVERIFY(h.Ctl({"clear"}));
    QVERIFY(h.Events());
    QCOMPARE(h.Lines().size(), 3);
    QVERIFY2(Line("Sync State changed -> State No").match(h.Lines()[2]).hasMatch(),
             qPrintable(h.Lines()[2]));
}

void ViewerBoardTest::saveLogTwiceAppendsTwiceWithCrLf() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    QVERIFY(h.Ctl({"ref", "PTP", "PTP"}));
    QVERIFY(h.Events());
    const QStringList lines = h.Lines();
    QCOMPARE(lines.size(), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.txt"));
    // One answer for each of the two saves below, the first through the slot and the second
    // through the button, so both ways in are covered.
    h.seams.fileAnswers = {path, path};
    h.viewer->OnSaveLog();
    QTest::mouseClick(h.viewer->Button(kSaveLog), Qt::LeftButton);

    // The expected bytes of one save: two lines, each ended by CR LF. After two saves to the same
    // path the file must hold these twice, four lines in all; a save that replaced the file would
    // leave two.
    const std::string once = lines[0].toStdString() + "\r\n" + lines[1].toStdString() + "\r\n";
    QCOMPARE(viewer_test::ReadFile(path.toStdString()), once + once);
    QCOMPARE(h.viewer->EventList()->count(), 2);  // saving never clears the list
    QVERIFY(h.seams.notices.notices.empty());

    QCOMPARE(h.seams.fileDialogs.size(), std::size_t{2});
    const auto& seen = h.seams.fileDialogs[0];
    QCOMPARE(seen.proposed, QStringLiteral("Horix_Log.txt"));
    QCOMPARE(seen.filters, (QStringList{QStringLiteral("Log Files (*.txt)"), QStringLiteral("All Files (*.*)")}));
    QVERIFY(seen.save);
    // No question about overwriting, because an existing file is added to, not replaced.
    QVERIFY(!seen.overwritePrompt);

    // Cancelling the dialog writes nothing.
    h.seams.fileAnswers = {std::nullopt};
    h.viewer->OnSaveLog();
    QCOMPARE(viewer_test::ReadFile(path.toStdString()), once + once);
}

void ViewerBoardTest::unwritableLogPathShowsWriteError() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    QVERIFY(h.Ctl({"ref", "PTP", "PTP"}));
    QVERIFY(h.Events());
    // The log must hold something, or a save with nothing to write could hide the error this test
    // is after.
    QVERIFY(h.viewer->EventList()->count() > 0);
    QTemporaryDir dir;
    // The file cannot be made; or the path is a FIFO, which is never written through.
    const QString fifo = dir.filePath(QStringLiteral("events.fifo"));
    // Opening a FIFO for writing normally blocks until someone reads it, and nobody does here. A
    // viewer that tried would hang the test instead of failing it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reason is kept as a std::string, a copy, because the buffer behind strerror may be
    // reused by a later call. The first path fails because its directory does not exist.
    const struct {
        QString path;
        std::string why;
    } cases[] = {{dir.filePath(QStringLiteral("missing/events.txt")), std::strerror(ENOENT)},
                 {fifo, "it is a FIFO, not a regular file; nothing written"}};
    for (const auto& c : cases) {
        // Cleared for each case, so that the count of 1 below belongs to this save alone.
        h.seams.notices.notices.clear();
        h.seams.fileAnswers = {c.path};
        h.viewer->OnSaveLog();
        QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
        QCOMPARE(h.seams.notices.notices[0].text,
                 "Log File Write Error !!\n\n" + c.path.toStdString() + ": " + c.why);
        QCOMPARE(h.seams.notices.notices[0].icon, NoticeIcon::None);
    }
}

void ViewerBoardTest::resetWaitsThroughTheClockAndReadsVersionsAgain() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    // A marker no board would report. While it stands, the versions have not been read again;
    // "2.10" in its place proves that they were.
    h.viewer->Field(kFirmwareVersion)->setText(QStringLiteral("old"));
    // Asked first, Cancel by default; Cancel or Escape resets nothing and waits for nothing.
    std::vector<QString> asked;
    bool cancelByDefault = false;
    int answer = QMessageBox::Cancel;
    h.seams.onOther = [&](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        if (!box) return static_cast<int>(QDialog::Rejected);
        asked.push_back(box->windowTitle() + QStringLiteral(": ") + box->text());
        cancelByDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
        return answer;
    };
    // The two refusals are different numbers, the code of the Cancel button and the plain dialog
    // result Rejected, and each must count as a no. Code that looked just for Cancel would reset
    // the board on the second.
    for (int no : {static_cast<int>(QMessageBox::Cancel), static_cast<int>(QDialog::Rejected)}) {
        answer = no;
        QTest::mouseClick(h.viewer->Button(kReset), Qt::LeftButton);
        viewer_test::Settle();
    }
    QCOMPARE(asked.size(), std::size_t{2});
    QVERIFY2(asked[0].startsWith(QStringLiteral("Reset Horix: Reset the timing board")), qPrintable(asked[0]));
    QVERIFY(cancelByDefault);
    // The wait runs on the clock of the seams, so it can be measured exactly and costs the test no
    // real time. Zero means that no wait was begun.
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(0));
    QVERIFY(h.seams.boxes.empty());
    QCOMPARE(h.Text(kFirmwareVersion), QStringLiteral("old"));

    answer = QMessageBox::Yes;
    QTest::mouseClick(h.viewer->Button(kReset), Qt::LeftButton);
    viewer_test::Settle();
    QCOMPARE(asked.size(), std::size_t{3});
    // The first wait of this test, so the total since the start is the length of one wait.
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(4000));
    QCOMPARE(h.seams.boxes, (std::vector<QString>{QStringLiteral("Board Reseted!!!")}));
    QCOMPARE(h.Text(kFirmwareVersion), QStringLiteral("2.10"));
    QVERIFY(h.seams.notices.notices.empty());
    // The reset is in the log; the references it stamped again did not change and are not.
    QVERIFY(h.Events());
    QCOMPARE(h.Lines().size(), 1);
    QVERIFY2(Line("Board reset").match(h.Lines()[0]).hasMatch(), qPrintable(h.Lines()[0]));
    // The timers keep running through a reset.
    QVERIFY(h.viewer->Timers().IsActive(BoardViewer::kStatusTimer));
    QVERIFY(h.viewer->Timers().IsActive(BoardViewer::kEventTimer));

    // A board that refuses the reset: the error box, no wait, no self-closing box.
    QVERIFY(h.Ctl({"fault", "fail=100"}));
    // answer is still Yes here, so what stops this reset is the board's refusal, not the user's.
    h.viewer->OnReset();
    viewer_test::Settle();
    // Elapsed and boxes both run on from the good reset above: an unchanged 4000 ms and a single
    // box mean that the refused one added neither.
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(4000));
    QCOMPARE(h.seams.boxes.size(), std::size_t{1});
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
    // The refusal in words, after the fixed text.
    QCOMPARE(h.seams.notices.notices[0].text,
             std::string("Error on reset command...\nHORIX_SS_reset failed, status 14: a device control request failed"));
    QCOMPARE(h.seams.notices.notices[0].icon, NoticeIcon::Error);
}

void ViewerBoardTest::updateUploadsBothImagesAndClosesAfterTenDoneTicks() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    QTemporaryDir dir;
    const std::string fpga = dir.filePath(QStringLiteral("rt_fpga.bin")).toStdString();
    const std::string firmware = dir.filePath(QStringLiteral("rt_fw.bin")).toStdString();
    QVERIFY(viewer_test::WriteFile(fpga, viewer_test::MakeImage(1, 2500, "3.01")));
    QVERIFY(viewer_test::WriteFile(firmware, viewer_test::MakeImage(0, 5000, "4.02")));
    // Answers are used in order, and the FPGA file is asked for before the firmware file. Swapped,
    // each image would be refused as the wrong kind.
    h.seams.fileAnswers = {QString::fromStdString(fpga), QString::fromStdString(firmware)};

    std::vector<int> percents;
    QString caption, lastImage;
    // Runs while the update dialog exists, so what is needed from it is copied out here. A QVERIFY
    // that fails in here leaves just the lambda: the test is marked as failed but goes on below.
    h.seams.onUpdate = [&](ImageUpdateDialog& d) {
        caption = d.windowTitle();
        QVERIFY(!h.viewer->Timers().IsActive(BoardViewer::kStatusTimer));
        QVERIFY(!h.viewer->Timers().IsActive(BoardViewer::kEventTimer));
        // Something happens on the board during the update: it is not logged afterwards.
        QVERIFY(h.Ctl({"ref", "PTP", "PTP"}));
        percents = viewer_test::RunUpdate(d);
        lastImage = d.ImageText()->text();
    };
    QTest::mouseClick(h.viewer->Button(kUpdate), Qt::LeftButton);
    viewer_test::Settle();

    QCOMPARE(caption, QStringLiteral("Horix Update"));
    // A clear end: the confirmation, and no other message.
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
    QCOMPARE(h.seams.notices.notices[0].text, std::string(ImageUpdateDialog::kUpdateDone));
    QCOMPARE(h.seams.notices.notices[0].icon, NoticeIcon::Information);
    QVERIFY(h.seams.boxes.empty());
    // Closed on the tenth consecutive waiting tick that saw 100 percent, and not before.
    QVERIFY(percents.size() >= 10);
    // The size check above must come first: with 7 entries, size() - 10 would wrap round to a huge
    // unsigned index.
    for (std::size_t i = percents.size() - 10; i < percents.size(); ++i) QCOMPARE(percents[i], 100);
    // With 14 entries, 4 to 13 are the ten at 100 and entry 3 must be something else; otherwise
    // the dialog stayed open for an eleventh tick at 100.
    QVERIFY(percents.size() == 10 || percents[percents.size() - 11] != 100);
    // The last image named is the firmware, so it is the second of the two to be sent.
    QCOMPARE(lastImage, QStringLiteral("Run-time firmware image"));

    const auto& dialogs = h.seams.fileDialogs;
    QCOMPARE(dialogs.size(), std::size_t{2});
    QCOMPARE(dialogs[0].proposed, QStringLiteral("rt_fpga.bin"));
    QCOMPARE(dialogs[0].filters, (QStringList{QStringLiteral("FPGA Files (*.bin)"), QStringLiteral("All Files (*.*)")}));
    QVERIFY(dialogs[0].mustExist && !dialogs[0].save);
    QCOMPARE(dialogs[1].proposed, QStringLiteral("rt_fw.bin"));
    QCOMPARE(dialogs[1].filters, (QStringList{QStringLiteral("Firmware Files (*.bin)"), QStringLiteral("All Files (*.*)")}));

    // Polling is back; the update is in the log, and the reference switch made during it is
    // not news.
    QCOMPARE(h.viewer->Timers().Period(BoardViewer::kStatusTimer), 200);
    QCOMPARE(h.viewer->Timers().Period(BoardViewer::kEventTimer), 1000);
    QVERIFY(h.Events());
    QCOMPARE(h.Lines().size(), 1);
    QVERIFY2(Line("Board update done").match(h.Lines()[0]).hasMatch(), qPrintable(h.Lines()[0]));

    // The board now holds the new images; a reset shows their versions.
    auto observer = lumetra::BoardModuleConnection::Open(0, 0).connection;
    // A connection of its own, so the versions come from the board itself and not from texts the
    // viewer may still be showing.
    QVERIFY(observer != nullptr);
    const lumetra::VersionTexts stored = lumetra::ReadVersions(*observer);
    QCOMPARE(stored.firmware, std::string("4.02"));
    QCOMPARE(stored.fpga, std::string("3.01"));
    h.viewer->OnReset();
    viewer_test::Settle();
    QCOMPARE(h.Text(kFirmwareVersion), QStringLiteral("4.02"));
    QCOMPARE(h.Text(kFpgaVersion), QStringLiteral("3.01"));
}

void ViewerBoardTest::cancelledFileDialogResumesBothWindows() {
    Harness h;
    QVERIFY(h.ok);
    std::vector<lumetra::ui::ManualTimerHost*> hosts;
    lumetra::ui::UiSeams seams = h.seams.Seams();
    seams.timers = [&hosts] {
        auto t = std::make_unique<lumetra::ui::ManualTimerHost>();
        hosts.push_back(t.get());
        return t;
    };
    // The worker now belongs to the window, and h.seams.worker is empty: h.Open() must not be used
    // in this test. The window is declared after h, so it is destroyed first, while the emulator
    // is still running.
    MainWindow window(std::move(h.seams.worker), seams);
    window.show();
    viewer_test::Settle();
    BoardViewer* v = window.Viewer();
    QVERIFY(v != nullptr);
    QVERIFY(v->isVisible());
    QCOMPARE(v->parentWidget(), &window);
    QCOMPARE(v->windowTitle(), QStringLiteral("Horix Viewer - 0-0"));
    lumetra::ui::TimerHost& mainTimers = window.Timers();
    QCOMPARE(mainTimers.Period(MainWindow::kRefreshTimer), 1000);

    // Two ways to give up: at the first dialog, and at the second with a good FPGA file already
    // chosen. Both must bring back the timers of both windows.
    for (bool cancelFirst : {true, false}) {
        bool pausedMain = false, pausedViewer = false;
        // Looks at the timers while a file dialog is open. Events posted to the main window are
        // delivered first, so a pause sent to it that way has taken effect. Each dialog overwrites
        // the flags, so the second round reports on its last one.
        h.seams.duringFileDialog = [&] {
            QCoreApplication::sendPostedEvents(&window);
            pausedMain = !mainTimers.IsActive(MainWindow::kRefreshTimer);
            pausedViewer = !v->Timers().IsActive(BoardViewer::kStatusTimer) &&
                           !v->Timers().IsActive(BoardViewer::kEventTimer);
        };
        QTemporaryDir dir;
        const QString fpga = dir.filePath(QStringLiteral("rt_fpga.bin"));
        QVERIFY(viewer_test::WriteFile(fpga.toStdString(), viewer_test::MakeImage(1, 100)));
        h.seams.fileAnswers.clear();
        if (cancelFirst)
            h.seams.fileAnswers = {std::nullopt};
        else
            h.seams.fileAnswers = {fpga, std::nullopt};
        const int updateRuns = h.seams.runner.Runs();
        QTest::mouseClick(v->Button(kUpdate), Qt::LeftButton);
        viewer_test::Settle();
        QCoreApplication::sendPostedEvents(&window);

        QVERIFY(pausedMain);
        QVERIFY(pausedViewer);
        QCOMPARE(mainTimers.Period(MainWindow::kRefreshTimer), 1000);
        QCOMPARE(v->Timers().Period(BoardViewer::kStatusTimer), 200);
        QCOMPARE(v->Timers().Period(BoardViewer::kEventTimer), 1000);
        // Only the file dialogs ran: no update dialog.
        QCOMPARE(h.seams.runner.Runs() - updateRuns, cancelFirst ? 1 : 2);
    }
}

void ViewerBoardTest::chosenFilesThatCannotBeImagesAreRefusedAtOnce() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    QTemporaryDir dir;
    // Gives the path of the written file, or an empty string if it could not be written.
    const auto file = [&dir](const char* name, uint32_t kind, std::size_t length) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        return viewer_test::WriteFile(path, viewer_test::MakeImage(kind, length, "3.01")) ? QString::fromStdString(path)
                                                                                          : QString();
    };
    const QString tenBytes = file("ten.bin", HORIX_IMAGE_FPGA, 10);
    const QString fpga = file("rt_fpga.bin", HORIX_IMAGE_FPGA, 2500);
    const QString firmware = file("rt_fw.bin", HORIX_IMAGE_FIRMWARE, 2500);
    const QString missing = dir.filePath(QStringLiteral("gone.bin"));
    // FPGA: a 10-byte file, then a firmware image, then the FPGA image; firmware: a file that
    // is gone by now, then the FPGA image again, then the firmware image.
    h.seams.fileAnswers = {tenBytes, firmware, fpga, missing, fpga, firmware};
    std::vector<std::size_t> dialogsBeforeUpdate;
    // Records how many file dialogs had been shown when the update window opened, and sends
    // nothing: this test is about the choice of files.
    h.seams.onUpdate = [&](ImageUpdateDialog&) { dialogsBeforeUpdate.push_back(h.seams.fileDialogs.size()); };
    QTest::mouseClick(h.viewer->Button(kUpdate), Qt::LeftButton);
    viewer_test::Settle();

    // Each refusal came as soon as the file was chosen, and the same dialog came back.
    const auto& dialogs = h.seams.fileDialogs;
    QCOMPARE(dialogs.size(), std::size_t{6});
    for (std::size_t i = 0; i < dialogs.size(); ++i)
        QCOMPARE(dialogs[i].proposed, i < 3 ? QStringLiteral("rt_fpga.bin") : QStringLiteral("rt_fw.bin"));
    // In the order of the refusals. The header and trailer need 12 + 8 = 20 bytes, so the 10-byte
    // file is too short whatever it holds. The two good files add no message, so six dialogs give
    // four.
    const std::vector<std::string> said = {
        tenBytes.toStdString() + " cannot be the FPGA image: too short (10 bytes): an image file holds at least "
                                 "its 12-byte header and 8-byte trailer",
        firmware.toStdString() + " cannot be the FPGA image: wrong image kind: its header announces a Run-time "
                                 "firmware image, not a Run-time FPGA image",
        missing.toStdString() + " cannot be the firmware image: cannot be opened: No such file or directory",
        fpga.toStdString() + " cannot be the firmware image: wrong image kind: its header announces a Run-time "
                             "FPGA image, not a Run-time firmware image",
    };
    QCOMPARE(h.seams.notices.notices.size(), said.size());
    for (std::size_t i = 0; i < said.size(); ++i) {
        QCOMPARE(h.seams.notices.notices[i].text, said[i]);
        QCOMPARE(h.seams.notices.notices[i].icon, NoticeIcon::Error);
    }
    // The update window opened once, after both good files.
    QCOMPARE(dialogsBeforeUpdate, std::vector<std::size_t>{6});

    // A refusal followed by a cancel ends the update as any cancel does.
    h.seams.fileAnswers = {tenBytes, std::nullopt};
    QTest::mouseClick(h.viewer->Button(kUpdate), Qt::LeftButton);
    viewer_test::Settle();
    QCOMPARE(h.seams.notices.notices.size(), said.size() + 1);
    QCOMPARE(dialogsBeforeUpdate.size(), std::size_t{1});
    QVERIFY(h.viewer->Timers().IsActive(BoardViewer::kStatusTimer));
    QVERIFY(h.viewer->Timers().IsActive(BoardViewer::kEventTimer));
}

void ViewerBoardTest::refSettingsRunsItsDialogWithTheTimersRunning() {
    Harness h;
    QVERIFY(h.ok);
    h.Open();
    QString caption;
    // Starts at -1 so that a dialog without a list can be told from one whose list is empty.
    int rows = -1;
    bool timersOn = false;
    // Everything is read while the dialog is open, as it is gone once the click returns. Unlike an
    // update, these settings leave the polling on.
    h.seams.onOther = [&](QDialog& d) {
        caption = d.windowTitle();
        viewer_test::Settle();  // the table comes from the worker
        if (auto* list = d.findChild<QListWidget*>()) rows = list->count();
        timersOn = h.viewer->Timers().IsActive(BoardViewer::kStatusTimer) &&
                   h.viewer->Timers().IsActive(BoardViewer::kEventTimer);
        return static_cast<int>(QDialog::Rejected);
    };
    QTest::mouseClick(h.viewer->Button(kRefSettings), Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("Reference Settings"));
    QCOMPARE(rows, 15);
    QVERIFY(timersOn);
}

// Makes the main function that runs the slots. The .moc include after it is needed because a class
// with Q_OBJECT is defined in a .cpp file, where no header brings its generated code in.
QTEST_MAIN(ViewerBoardTest)
#include "viewer_board_test.moc"
