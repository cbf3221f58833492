// SPDX-License-Identifier: MIT
// The image update closed while an image is being sent: the user is asked, keeps sending by
// default, and a stop ends the upload at a block, reported as stopped.
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include "board_module_connection.h"
#include "board_versions.h"
#include "image_update_dialog.h"
#include "sim_process.h"
#include "timer_host.h"
#include "viewer_harness.h"

using lumetra::ui::ImageUpdateDialog;

namespace {

struct Harness {
    // By default every board call is answered 2 ms late: a 300-block image takes a while to send.
    explicit Harness(std::vector<std::string> simArgs = {"--no-pacing", "--phase-ms", "5", "--fault", "ep-late=2"}) {
        ok = sim.Start(std::move(simArgs)) && seams.ConnectBoard() &&
             viewer_test::WriteFile(fpga, viewer_test::MakeImage(HORIX_IMAGE_FPGA, 300 * 1024, "3.01")) &&
             viewer_test::WriteFile(firmware, viewer_test::MakeImage(HORIX_IMAGE_FIRMWARE, 3000, "4.02"));
        seams.onOther = [this](QDialog& d) {
            if (auto* box = qobject_cast<QMessageBox*>(&d)) {
                questions.push_back(box->text());
                defaultIsNo = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No);
                // What the board shows while the user makes up their mind: the image on its way.
                for (int i = 0; i < 500 && stateWhenAsked != HORIX_US_STATE_DOWNLOAD; ++i) {
                    stateWhenAsked = UpdateState();
                    if (stateWhenAsked != HORIX_US_STATE_DOWNLOAD) ::usleep(10 * 1000);
                }
                return static_cast<int>(answer);
            }
            return static_cast<int>(QDialog::Rejected);
        };
    }
    ~Harness() {
        seams.worker.reset();
        sim.Stop();
    }
    // Ticks until an image is on its way, then asks the dialog to close as the close box does.
    bool CloseWhileSending(ImageUpdateDialog& d) {
        auto& timers = static_cast<lumetra::ui::ManualTimerHost&>(d.Timers());
        for (int i = 0; i < 10 && !d.Sending(); ++i) {
            timers.Fire(ImageUpdateDialog::kTickTimer);
            if (!d.Sending()) viewer_test::Settle();
        }
        if (!d.Sending()) return false;
        d.reject();
        return true;
    }
    std::string StoredFpga() {
        auto observer = lumetra::BoardModuleConnection::Open(0, 0).connection;
        return observer ? lumetra::ReadVersions(*observer).fpga : std::string("?");
    }
    // The board's update state, read back on a connection of its own; -1 when it cannot be read.
    int UpdateState() {
        auto observer = lumetra::BoardModuleConnection::Open(0, 0).connection;
        const auto board = observer ? observer->Board() : std::nullopt;
        HORIX_US_StateObj st{};
        if (!board || HORIX_US_getState(board->board, &st) != HORIX_OK) return -1;
        return static_cast<int>(st.state);
    }

    lumetra::test::SimProcess sim;
    viewer_test::ScriptedSeams seams;
    QTemporaryDir dir;
    std::string fpga = dir.filePath(QStringLiteral("rt_fpga.bin")).toStdString();
    std::string firmware = dir.filePath(QStringLiteral("rt_fw.bin")).toStdString();
    QMessageBox::StandardButton answer = QMessageBox::No;
    std::vector<QString> questions;
    bool defaultIsNo = false;
    int stateWhenAsked = -1;
    bool ok = false;
};

}  // namespace

class UpdateStopTest : public QObject {
    Q_OBJECT
private slots:
    void stopEndsTheUploadAtABlockAndSaysSo();
    void keepSendingIsTheDefaultAndTheUpdateGoesOn();
    void boardLostWhileProgrammingIsToldAsLost();
};

void UpdateStopTest::stopEndsTheUploadAtABlockAndSaysSo() {
    Harness h;
    QVERIFY(h.ok);
    const std::string before = h.StoredFpga();
    h.answer = QMessageBox::Yes;
    ImageUpdateDialog d(h.fpga, h.firmware, h.seams.Seams(), *h.seams.worker);
    d.show();
    QVERIFY(h.CloseWhileSending(d));
    QCOMPARE(h.questions.size(), std::size_t{1});
    QVERIFY(h.questions[0].contains(QStringLiteral("Stop sending?")));
    QVERIFY(h.defaultIsNo);
    QCOMPARE(h.stateWhenAsked, HORIX_US_STATE_DOWNLOAD);
    // The dialog stays until the block in flight is done, then ends as stopped, the upload
    // cancelled on the board: it is out of Download.
    viewer_test::Settle();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(h.seams.boxes, (std::vector<QString>{QStringLiteral(
                                "Update stopped: the image was not sent whole; the upload was cancelled on the board")}));
    QVERIFY(h.seams.notices.notices.empty());
    QCOMPARE(h.UpdateState(), HORIX_US_STATE_IDLE);
    QCOMPARE(h.StoredFpga(), before);
}

void UpdateStopTest::boardLostWhileProgrammingIsToldAsLost() {
    // A minute a phase: the board is still programming when it goes.
    Harness h({"--no-pacing", "--phase-ms", "60000"});
    QVERIFY(h.ok);
    ImageUpdateDialog d(h.fpga, h.firmware, h.seams.Seams(), *h.seams.worker);
    d.show();
    auto& timers = static_cast<lumetra::ui::ManualTimerHost&>(d.Timers());
    for (int i = 0; i < 10 && d.Phase() != lumetra::UpdatePhase::Programming; ++i) {
        timers.Fire(ImageUpdateDialog::kTickTimer);
        viewer_test::Settle();
    }
    QCOMPARE(d.Phase(), lumetra::UpdatePhase::Programming);
    QVERIFY(h.seams.notices.notices.empty());
    h.sim.Stop();
    timers.Fire(ImageUpdateDialog::kTickTimer);
    viewer_test::Settle();
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
    const std::string& told = h.seams.notices.notices[0].text;
    QVERIFY2(told.rfind("Error On Update!\nthe connection to the board was lost while it programmed the images sent", 0) == 0,
             told.c_str());
    QVERIFY2(told.find("whether they took is not known") != std::string::npos, told.c_str());
    QVERIFY2(told.find("100 %") == std::string::npos, told.c_str());
    QVERIFY(!d.isVisible());
}

void UpdateStopTest::keepSendingIsTheDefaultAndTheUpdateGoesOn() {
    Harness h;
    QVERIFY(h.ok);
    h.answer = QMessageBox::No;
    ImageUpdateDialog d(h.fpga, h.firmware, h.seams.Seams(), *h.seams.worker);
    d.show();
    QVERIFY(h.CloseWhileSending(d));
    QCOMPARE(h.questions.size(), std::size_t{1});
    viewer_test::RunUpdate(d);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(h.seams.boxes.empty());
    QCOMPARE(h.StoredFpga(), std::string("3.01"));
}

QTEST_MAIN(UpdateStopTest)
#include "update_stop_test.moc"
