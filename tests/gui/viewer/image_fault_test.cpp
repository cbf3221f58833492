// SPDX-License-Identifier: MIT
// The image update dialog against horix-sim when the board fails an image part way through
// programming it: the user is told "Error On Update!" and why.
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>
#include <cstring>

#include "horix.h"
#include "board_versions.h"
#include "image_update_dialog.h"
#include "sim_process.h"
#include "viewer_harness.h"

using lumetra::ui::ImageUpdateDialog;

namespace {

// horix-sim with one image failing half-way, two image files, and the viewer's seams on a board
// connection to it.
struct FailingImage {
    lumetra::test::SimProcess sim;
    QTemporaryDir dir;
    std::string fpga, firmware;
    viewer_test::ScriptedSeams seams;

    // `image` is "fpga" or "firmware"; false when any step of the set-up failed.
    bool Start(const char* image) {
        bool ok = false;
        if (!sim.Start({"--no-pacing", "--phase-ms", "5"})) return false;
        sim.Ctl({"fault", std::string("image-fail=") + image, "image-fail-at=50"}, &ok);
        fpga = dir.filePath(QStringLiteral("rt_fpga.bin")).toStdString();
        firmware = dir.filePath(QStringLiteral("rt_fw.bin")).toStdString();
        return ok && viewer_test::WriteFile(fpga, viewer_test::MakeImage(1, 2500, "3.01")) &&
               viewer_test::WriteFile(firmware, viewer_test::MakeImage(0, 3000, "4.02")) && seams.ConnectBoard();
    }
};

}  // namespace

class ImageFaultTest : public QObject {
    Q_OBJECT
private slots:
    void boardFailingTheImageShowsErrorOnUpdate();
    void nextUpdateNeverShowsTheLastOnesFailure();
};

void ImageFaultTest::boardFailingTheImageShowsErrorOnUpdate() {
    FailingImage f;
    QVERIFY(f.Start("fpga"));
    viewer_test::ScriptedSeams& seams = f.seams;
    {
        ImageUpdateDialog d(f.fpga, f.firmware, seams.Seams(), *seams.worker);
        d.show();
        viewer_test::RunUpdate(d);
        QVERIFY(!d.isVisible());
        // "Error On Update!" with the board's state in words, in a box that waits for the user.
        QVERIFY(seams.boxes.empty());
        QCOMPARE(seams.notices.notices.size(), std::size_t{1});
        const std::string& text = seams.notices.notices[0].text;
        QVERIFY2(text.rfind("Error On Update!\nRun-time FPGA image: the board reported the update state Failed at ", 0) == 0,
                 text.c_str());
        QCOMPARE(seams.notices.notices[0].icon, lumetra::NoticeIcon::Error);
    }
    // The failed FPGA image was not stored.
    std::string fpgaVersion;
    seams.worker->Post([&fpgaVersion](lumetra::ModuleConnection& c) { fpgaVersion = lumetra::ReadVersions(c).fpga; });
    viewer_test::Settle();
    QCOMPARE(fpgaVersion, std::string("1.07"));
}

void ImageFaultTest::nextUpdateNeverShowsTheLastOnesFailure() {
    // The firmware image fails: the board keeps reporting that until the firmware starts again.
    FailingImage f;
    QVERIFY(f.Start("firmware"));
    viewer_test::ScriptedSeams& seams = f.seams;
    {
        ImageUpdateDialog first(f.fpga, f.firmware, seams.Seams(), *seams.worker);
        first.show();
        viewer_test::RunUpdate(first);
        QVERIFY(!first.isVisible());
    }
    QCOMPARE(seams.notices.notices.size(), std::size_t{1});

    // The next update (the fault is spent): its window starts blank, then speaks only of its own
    // images, and ends with the confirmation.
    ImageUpdateDialog next(f.fpga, f.firmware, seams.Seams(), *seams.worker);
    next.show();
    QStringList shown;
    for (int i = 0; i < 4000 && next.isVisible(); ++i) {
        if (next.Phase() == lumetra::UpdatePhase::Programming) QTest::qWait(1);
        QVERIFY(viewer_test::Fire(next.Timers(), ImageUpdateDialog::kTickTimer));
        shown << next.ImageText()->text() + QStringLiteral(" : ") + next.StatusText()->text();
    }
    QVERIFY(!next.isVisible());
    QVERIFY(shown.size() > 3);
    QCOMPARE(shown[0], QStringLiteral("--- : ---"));
    QVERIFY2(!shown.join(QLatin1Char('|')).contains(QStringLiteral("Failed")), qPrintable(shown.join(QLatin1Char('|'))));
    QCOMPARE(seams.notices.notices.size(), std::size_t{2});
    QCOMPARE(seams.notices.notices[1].text, std::string(ImageUpdateDialog::kUpdateDone));
}

QTEST_MAIN(ImageFaultTest)
#include "image_fault_test.moc"
