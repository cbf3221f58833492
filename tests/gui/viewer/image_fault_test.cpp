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

    QTemporaryDir dir;
    const std::string fpga = dir.filePath(QStringLiteral("rt_fpga.bin")).toStdString();
    const std::string firmware = dir.filePath(QStringLiteral("rt_fw.bin")).toStdString();
    QVERIFY(viewer_test::WriteFile(fpga, viewer_test::MakeImage(1, 2500, "3.01")));
    QVERIFY(viewer_test::WriteFile(firmware, viewer_test::MakeImage(0, 3000, "4.02")));
    viewer_test::ScriptedSeams seams;
    QVERIFY(seams.ConnectBoard());
    {
        ImageUpdateDialog d(fpga, firmware, seams.Seams(), *seams.worker);
        d.show();
        viewer_test::RunUpdate(d);
        QVERIFY(!d.isVisible());
        QCOMPARE(seams.boxes, (std::vector<QString>{QStringLiteral("Error On Update!")}));
    }
    // The failed FPGA image was not stored.
    std::string fpgaVersion;
    seams.worker->Post([&fpgaVersion](lumetra::ModuleConnection& c) { fpgaVersion = lumetra::ReadVersions(c).fpga; });
    viewer_test::Settle();
    QCOMPARE(fpgaVersion, std::string("1.07"));
}

QTEST_MAIN(ImageFaultTest)
#include "image_fault_test.moc"
