// SPDX-License-Identifier: MIT
// The board viewer in serial mode against horix-sim's module: no board, only the module's
// time-of-day report, "ERR" elsewhere, three buttons disabled.
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "board_viewer.h"
#include "control_ids.h"
#include "eliding_label.h"
#include "serial_module_connection.h"
#include "reference_settings_dialog.h"
#include "sim_process.h"
#include "viewer_harness.h"

using lumetra::NoticeIcon;
using lumetra::ui::BoardViewer;
using lumetra::ui::ElidingLabel;
using lumetra::ui::ReferenceSettingsDialog;
using viewer_test::Fire;
using namespace lumetra::ui::viewer_controls;

namespace {

// Checks what the viewer shows and refuses when its connection is a serial module instead of a
// board. Each test builds its own Harness, which starts an emulator, opens its serial port on a
// worker thread and shows a viewer on that connection. The tests then fire the viewer's timers by
// hand or call its slots, and compare field texts, notices and virtual time. Only the emulator's
// reports arrive in real time, so the one test that needs a report polls for it.
constexpr int kStateFields[] = {kFirmwareVersion, kFpgaVersion, kSynchronized, kHoldover, kFreeRun, kPtpMode};
// The board call each state field would need.
QString CallOf(int id) {
    switch (id) {
        case kSynchronized: return QStringLiteral("HORIX_SS_getSync");
        case kHoldover: return QStringLiteral("HORIX_SS_getHoldover");
        case kFreeRun: return QStringLiteral("HORIX_SS_getFreeRun");
        // Serves the PTP mode field. The two version fields would land here too, but their note
        // names no call, so the caller does not ask for them.
        default: return QStringLiteral("HORIX_PTR_getMode");
    }
}

// Construction stops at the first step that fails and leaves the viewer null, so a test must check
// ok before it touches anything else.
struct Harness {
    Harness() {
        ok = sim.Start({"--serial", "--no-pacing"});
        if (!ok) return;
        const std::string port = sim.SerialPath();
        ok = seams.Connect([port] { return lumetra::SerialModuleConnection::Open(port); });
        if (!ok) return;
        viewer = std::make_unique<BoardViewer>(*seams.worker, seams.Seams());
        viewer->show();
        // Lets the calls made while opening finish, so that the first comparisons see settled
        // fields.
        viewer_test::Settle();
    }
    ~Harness() {
        // The viewer refers to the worker, and the worker's connection uses the emulator's port,
        // so they go in that order, before the emulator stops.
        viewer.reset();
        seams.worker.reset();
        sim.Stop();
    }
    // The year of the module's last time-of-day report, taken in on the connection's thread.
    int ReportYear() {
        int year = 0;
        // Posted because the connection belongs to the worker's thread. Drain comes first so that
        // a report already received counts; without any report the default value is used, whose
        // year the polling loop expects to be 0.
        seams.worker->Post(viewer.get(), [](lumetra::ModuleConnection& c) {
            c.Drain();
            return c.LastTimeOfDay().value_or(lumetra::TimeOfDay{}).year;
        }, [&year](int y) { year = y; });
        // The result callback writes to a local variable, so it must have run before this function
        // returns.
        viewer_test::Settle();
        return year;
    }
    QString Text(int id) const { return viewer->Field(id)->text(); }

    lumetra::test::SimProcess sim;
    viewer_test::ScriptedSeams seams;
    std::unique_ptr<BoardViewer> viewer;
    bool ok = false;
};

}  // namespace

// The slots share no state, as each has its own emulator and viewer, so they can run alone or in
// any order.
class ViewerSerialTest : public QObject {
    Q_OBJECT
private slots:
    void startDisablesBoardButtonsAndShowsErr();
    void clockBeforeTheFirstReport();
    void clockFromTheModulesReport();
    void noEventsAndAnEmptyLogFile();
    void resetAndReferencesNeedTheBoard();
};

void ViewerSerialTest::startDisablesBoardButtonsAndShowsErr() {
    Harness h;
    QVERIFY(h.ok);
    QCOMPARE(h.viewer->windowTitle(), QStringLiteral("Horix Viewer - ") + QString::fromStdString(h.sim.SerialPath()));
    for (int id : {kUpdate, kReset, kRefSettings}) QVERIFY(!h.viewer->Button(id)->isEnabled());
    QVERIFY(h.viewer->Button(kSaveLog)->isEnabled());
    QCOMPARE(h.Text(kFirmwareVersion), QStringLiteral("ERR"));
    QCOMPARE(h.Text(kFpgaVersion), QStringLiteral("ERR"));
    // Manual timers keep the period they were started with, in milliseconds, though nothing waits
    // for it here.
    QCOMPARE(h.viewer->Timers().Period(BoardViewer::kStatusTimer), 200);
    QCOMPARE(h.viewer->Timers().Period(BoardViewer::kEventTimer), 1000);
}

void ViewerSerialTest::clockBeforeTheFirstReport() {
    Harness h;
    QVERIFY(h.ok);
    // The second tick shows that a repeated refresh without a report changes nothing. ReportYear
    // is not called here, as its Drain could take a report in.
    for (int tick = 0; tick < 2; ++tick) {
        QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kStatusTimer));
        QCOMPARE(h.Text(kYear), QStringLiteral("0000"));
        QCOMPARE(h.Text(kDayOfYear), QStringLiteral("000"));
        QCOMPARE(h.Text(kTime), QStringLiteral("00:00:00"));
        QCOMPARE(h.Text(kMillisecond), QStringLiteral("000"));
        QCOMPARE(h.Text(kMicrosecond), QStringLiteral("000"));
        QCOMPARE(h.Text(kTimeScale), QStringLiteral("UTC"));
        QCOMPARE(h.Text(kTimeReference), QString());
        QCOMPARE(h.Text(kPpsReference), QString());
        for (int id : kStateFields) {
            QCOMPARE(h.Text(id), QStringLiteral("ERR"));
            // The versions have one fixed note, while the other fields name the board call they
            // lack: kHoldover, for example, gives HORIX_SS_getHoldover.
            const bool version = id == kFirmwareVersion || id == kFpgaVersion;
            QCOMPARE(qobject_cast<ElidingLabel*>(h.viewer->Field(id))->ToolTipNote(),
                     version ? QStringLiteral("Not read: the board's image versions (board only): not available on "
                                              "this connection")
                             : QStringLiteral("Not read: %1: the board's state is not available on this connection")
                                   .arg(CallOf(id)));
        }
    }
}

void ViewerSerialTest::clockFromTheModulesReport() {
    Harness h;
    QVERIFY(h.ok);
    // The module reports its time of day once a second; the main window's drain takes it in.
    QElapsedTimer waited;
    // Measured in real time, as the virtual clock does not drive the emulator. The loop gives up
    // after ten seconds, and the check after it then fails the test.
    waited.start();
    while (h.ReportYear() == 0 && waited.elapsed() < 10000) QTest::qWait(20);
    QVERIFY(h.ReportYear() != 0);
    // Taking the report in does not fill the fields by itself in this test; a status tick brings
    // it to the screen.
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kStatusTimer));
    const QString year = QString::number(QDateTime::currentDateTimeUtc().date().year());
    // The year before is accepted too, since the year can turn between the module's report and the
    // reading of this computer's clock: a report from 31 December may be compared on 1 January.
    QVERIFY2(h.Text(kYear) == year || h.Text(kYear).toInt() == year.toInt() - 1, qPrintable(h.Text(kYear)));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{3}$")).match(h.Text(kDayOfYear)).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(h.Text(kTime)).hasMatch());
    QCOMPARE(h.Text(kMillisecond), QStringLiteral("000"));
    QCOMPARE(h.Text(kMicrosecond), QStringLiteral("000"));
    QCOMPARE(h.Text(kTimeScale), QStringLiteral("UTC"));
    // Either text passes, because the test does not set the module's reference state.
    QVERIFY2(h.Text(kTimeReference) == QStringLiteral("OK!") || h.Text(kTimeReference) == QStringLiteral("No"),
             qPrintable(h.Text(kTimeReference)));
    QCOMPARE(h.Text(kPpsReference), QStringLiteral("-"));
    // A time-of-day report brings no board state, so these fields stay as they were.
    for (int id : kStateFields) QCOMPARE(h.Text(id), QStringLiteral("ERR"));
}

void ViewerSerialTest::noEventsAndAnEmptyLogFile() {
    Harness h;
    QVERIFY(h.ok);
    for (int tick = 0; tick < 3; ++tick) QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kEventTimer));
    QCOMPARE(h.viewer->EventList()->count(), 0);

    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.txt"));
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    // Existing content with a Windows line end, which the binary read below would show if it were
    // changed.
    QVERIFY(viewer_test::WriteFile(kept.toStdString(), {'a', '\r', '\n'}));
    // The two saves take these answers in order: the first a new file, the second the existing
    // one.
    h.seams.fileAnswers = {fresh, kept};
    h.viewer->OnSaveLog();
    h.viewer->OnSaveLog();
    // Needed besides the content check, because ReadFile gives an empty string for a missing file
    // as well.
    QVERIFY(QFile::exists(fresh));
    QCOMPARE(viewer_test::ReadFile(fresh.toStdString()), std::string());
    // Saving an empty log must leave the three bytes already there, so the file may not be
    // truncated.
    QCOMPARE(viewer_test::ReadFile(kept.toStdString()), std::string("a\r\n"));
    QVERIFY(h.seams.notices.notices.empty());
}

void ViewerSerialTest::resetAndReferencesNeedTheBoard() {
    Harness h;
    QVERIFY(h.ok);
    // Called directly, since the button is disabled in serial mode and a click would do nothing.
    h.viewer->OnReset();
    viewer_test::Settle();
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
    QCOMPARE(h.seams.notices.notices[0].text,
             std::string("Error on reset command...\nthe board reset (board only): not available on this connection"));
    QCOMPARE(h.seams.notices.notices[0].icon, NoticeIcon::Error);
    // The refused reset spends no virtual time, and this zero is also the starting point for the
    // 200 ms measured at the end.
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(0));
    QVERIFY(h.seams.boxes.empty());

    // The reference dialog, if opened, lists nothing and sends nothing, but still waits.
    ReferenceSettingsDialog refs(h.seams.Seams(), *h.seams.worker);
    refs.show();
    viewer_test::Settle();
    QCOMPARE(refs.List()->count(), 0);
    refs.TimeEdit()->setText(QStringLiteral("GPS"));
    refs.OnAdd();
    viewer_test::Settle();
    QCOMPARE(refs.List()->count(), 0);
    // All of it comes from the reference dialog, since the clock stood at zero after the reset.
    // The time is virtual, so the test itself does not wait.
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(200));
}

QTEST_MAIN(ViewerSerialTest)
#include "viewer_serial_test.moc"
