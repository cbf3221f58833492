// The image update dialog against horix-sim when the board fails an image part way through
// programming it: the user is told "Error On Update!".
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "horix.h"
#include "image_update_dialog.h"
#include "sim_process.h"
#include "viewer_harness.h"

class ImageFaultTest : public QObject {
    Q_OBJECT
private slots:
    void boardFailingTheImageShowsErrorOnUpdate();
};

void ImageFaultTest::boardFailingTheImageShowsErrorOnUpdate() {
    lumetra::test::SimProcess sim;
    QVERIFY(sim.Start({"--no-pacing", "--phase-ms", "5"}));
    bool ok = false;
    sim.Ctl({"fault", "image-fail=fpga", "image-fail-at=50"}, &ok);
    QVERIFY(ok);
    HORIX_BoardObj* board = nullptr;
    QCOMPARE(HORIX_open(&board, "\\\\.\\horixpci0"), 0);
    lumetra::ModuleTarget target{board, 0, false, nullptr};

    QTemporaryDir dir;
    const std::string fpga = dir.filePath(QStringLiteral("rt_fpga.bin")).toStdString();
    const std::string firmware = dir.filePath(QStringLiteral("rt_fw.bin")).toStdString();
    QVERIFY(viewer_test::WriteFile(fpga, viewer_test::MakeImage(1, 2500, "3.01")));
    QVERIFY(viewer_test::WriteFile(firmware, viewer_test::MakeImage(0, 3000, "4.02")));
    viewer_test::ScriptedSeams seams;
    {
        ImageUpdateDialog d(&target, fpga, firmware, seams.Seams(), seams.worker);
        d.show();
        viewer_test::RunUpdate(d);
        QVERIFY(!d.isVisible());
        QCOMPARE(seams.boxes, (std::vector<QString>{QStringLiteral("Error On Update!")}));
    }
    // The failed FPGA image was not stored.
    char version[4];
    const uint32_t kFpga = 1;
    QCOMPARE(HORIX_FS_getVersion(board, &kFpga, version), 0);
    QCOMPARE(std::string(version, 4), std::string("1.07"));
    HORIX_close(board);
}

QTEST_MAIN(ImageFaultTest)
#include "image_fault_test.moc"
