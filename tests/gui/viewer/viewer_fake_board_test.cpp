// SPDX-License-Identifier: MIT
// The viewer and the update dialog against a fake board endpoint, for board values the
// emulator never gives (BCD fields, unknown codes, a failing follow-up read) and for the exact
// bytes of an image upload.
#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fake_endpoint.h"
#include "horix.h"
#include "image_update_dialog.h"
#include "board_viewer.h"
#include "control_ids.h"
#include "eliding_label.h"
#include "viewer_harness.h"

using horix_test::FakeEndpoint;
using horix_test::Script;
using lumetra::ui::BoardViewer;
using lumetra::ui::ElidingLabel;
using lumetra::ui::ImageUpdateDialog;
using viewer_test::Fire;
using namespace lumetra::ui::viewer_controls;

namespace {

constexpr uint16_t kUsStart = 0x2600, kUsData = 0x2601, kUsEnd = 0x2602, kUsCancel = 0x2603;

std::vector<uint8_t> Be(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(w >> shift));
    return out;
}
Script Reply(std::vector<uint8_t> payload) { return Script{0, std::move(payload)}; }
Script Reply(std::initializer_list<uint32_t> words) { return Reply(Be(words)); }
Script Fail() {
    Script s;
    s.error = 5;
    return s;
}
// A timestamp reply: the event word the board puts first, then the six fields.
Script Stamp(std::initializer_list<uint32_t> fields) {
    std::vector<uint8_t> out = Be({0});
    const std::vector<uint8_t> rest = Be(fields);
    out.insert(out.end(), rest.begin(), rest.end());
    return Reply(out);
}
std::vector<uint8_t> Names(const char* time, const char* pps) {
    std::vector<uint8_t> out(8, 0);
    std::memcpy(out.data(), time, std::min<std::size_t>(std::strlen(time), 4));
    std::memcpy(out.data() + 4, pps, std::min<std::size_t>(std::strlen(pps), 4));
    return out;
}

// A board on the fake endpoint, and a viewer or update dialog on it.
struct Harness {
    Harness() { ok = seams.ConnectBoard(); }
    ~Harness() {
        viewer.reset();
        seams.worker.reset();
    }
    // The board's states as the event log reads them: references, free-run, sync, holdover.
    void PushStates(Script references, uint32_t freeRun, uint32_t sync, uint32_t holdover) {
        endpoint.Push(std::move(references));
        for (uint32_t state : {freeRun, sync, holdover}) endpoint.Push(Reply({state}));
    }
    // Opens the viewer; its start reads the two versions and the states the event log follows.
    BoardViewer& Open(Script firmware, Script fpga) {
        endpoint.Push(std::move(firmware));
        endpoint.Push(std::move(fpga));
        PushStates(Reply(Names("GPS", "GPS")), 0, 1, 0);
        viewer = std::make_unique<BoardViewer>(*seams.worker, seams.Seams());
        viewer->show();
        viewer_test::Settle();
        return *viewer;
    }
    // The update frames (start, data, end) sent so far.
    std::vector<horix_test::Block> UpdateBlocks() {
        std::vector<horix_test::Block> blocks;
        for (const auto& f : endpoint.Frames()) {
            if (f.buf.size() < 28) continue;
            horix_test::Block b = horix_test::ParseBlock(f.buf);
            if (b.msgId == kUsStart || b.msgId == kUsData || b.msgId == kUsEnd || b.msgId == kUsCancel)
                blocks.push_back(b);
        }
        return blocks;
    }
    QString Text(int id) const { return viewer->Field(id)->text(); }

    FakeEndpoint endpoint;
    viewer_test::ScriptedSeams seams;
    std::unique_ptr<BoardViewer> viewer;
    bool ok = false;
};

// Two small valid image files (FPGA and firmware) in a directory of the test's own.
// The update window over two small images, shown; `ok` is false when the images could not be
// written.
struct ShownUpdate {
    explicit ShownUpdate(viewer_test::ScriptedSeams& seams)
        : ok(viewer_test::WriteFile(fpga, viewer_test::MakeImage(1, 64)) &&
             viewer_test::WriteFile(firmware, viewer_test::MakeImage(0, 64))),
          dialog(fpga, firmware, seams.Seams(), *seams.worker) {
        dialog.show();
    }
    QTemporaryDir dir;
    std::string fpga = dir.filePath(QStringLiteral("fpga.bin")).toStdString();
    std::string firmware = dir.filePath(QStringLiteral("fw.bin")).toStdString();
    bool ok;
    ImageUpdateDialog dialog;
};

}  // namespace

class ViewerFakeBoardTest : public QObject {
    Q_OBJECT
private slots:
    void versions_data();
    void versions();
    void statusFields_data();
    void statusFields();
    void eventLinesAndTheirSuffixes();
    void uploadSendsWholeBlocksWithZerosPastTheEnd();
    void doneCountRestartsWhenTheBoardDropsBelow100();
    void stateTexts_data();
    void stateTexts();
    void stateOfAnEarlierUpdateIsNeverShown();
    void failedUploads_data();
    void failedUploads();
};

void ViewerFakeBoardTest::versions_data() {
    QTest::addColumn<bool>("firmwareOk");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<bool>("fpgaOk");
    QTest::addColumn<QByteArray>("fpga");
    QTest::addColumn<QString>("shownFirmware");
    QTest::addColumn<QString>("shownFpga");
    QTest::newRow("four characters") << true << QByteArray("123A") << true << QByteArray("1.07")
                                     << "123A" << "1.07";
    QTest::newRow("zero byte ends the text") << true << QByteArray("12\0A", 4) << true
                                             << QByteArray("\0abc", 4) << "12" << "";
    QTest::newRow("second read fails") << true << QByteArray("123A") << false << QByteArray()
                                       << "ERR" << "ERR";
    QTest::newRow("first read fails") << false << QByteArray() << true << QByteArray("1.07")
                                      << "ERR" << "ERR";
}

void ViewerFakeBoardTest::versions() {
    QFETCH(bool, firmwareOk);
    QFETCH(QByteArray, firmware);
    QFETCH(bool, fpgaOk);
    QFETCH(QByteArray, fpga);
    QFETCH(QString, shownFirmware);
    QFETCH(QString, shownFpga);
    Harness h;
    QVERIFY(h.ok);
    auto bytes = [](const QByteArray& a) { return std::vector<uint8_t>(a.begin(), a.end()); };
    h.Open(firmwareOk ? Reply(bytes(firmware)) : Fail(), fpgaOk ? Reply(bytes(fpga)) : Fail());
    QCOMPARE(h.Text(kFirmwareVersion), shownFirmware);
    QCOMPARE(h.Text(kFpgaVersion), shownFpga);
    // A version that could not be read says why in its tooltip; a read one says nothing more.
    for (int id : {kFirmwareVersion, kFpgaVersion}) {
        auto* field = qobject_cast<ElidingLabel*>(h.viewer->Field(id));
        QVERIFY(field);
        if (shownFirmware == QStringLiteral("ERR"))
            QCOMPARE(field->ToolTipNote(),
                     QStringLiteral("Not read: HORIX_FS_getVersion failed, status 14: a device control request failed"));
        else
            QCOMPARE(field->ToolTipNote(), QString());
    }
}

void ViewerFakeBoardTest::statusFields_data() {
    QTest::addColumn<uint32_t>("scale");
    QTest::addColumn<uint32_t>("mode");
    QTest::addColumn<QString>("scaleText");
    QTest::addColumn<QString>("modeText");
    QTest::newRow("UTC, slave only") << 0u << 0u << "UTC" << "Slave Only";
    QTest::newRow("TAI, master only") << 1u << 1u << "TAI" << "Master Only";
    QTest::newRow("GPS, ordinary/dynamic") << 2u << 2u << "GPS" << "Ord./Dyn. Clock";
    QTest::newRow("LOCAL, mode 3") << 3u << 3u << "LOCAL" << "---";
    QTest::newRow("code 4") << 4u << 0xFFFFFFFFu << "Unknown" << "---";
    QTest::newRow("all ones") << 0xFFFFFFFFu << 0x80000000u << "Unknown" << "---";
}

void ViewerFakeBoardTest::statusFields() {
    QFETCH(uint32_t, scale);
    QFETCH(uint32_t, mode);
    QFETCH(QString, scaleText);
    QFETCH(QString, modeText);
    Harness h;
    QVERIFY(h.ok);
    h.Open(Reply(Be({0})), Reply(Be({0})));
    // The BCD fields show their digits: 0x2010 is the year 2010.
    h.endpoint.Push(Reply({0, 0x2010, 0x123, 0x09, 0x05, 0x07, 0x045, 0x678}));
    h.endpoint.Push(Reply({scale}));
    h.endpoint.Push(Reply(Names("GPS", "PTP")));
    h.endpoint.Push(Reply({1}));
    h.endpoint.Push(Reply({0}));
    h.endpoint.Push(Fail());  // free-run
    h.endpoint.Push(Reply({mode}));
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kStatusTimer));
    QCOMPARE(h.Text(kYear), QStringLiteral("2010"));
    QCOMPARE(h.Text(kDayOfYear), QStringLiteral("123"));
    QCOMPARE(h.Text(kTime), QStringLiteral("09:05:07"));
    QCOMPARE(h.Text(kMillisecond), QStringLiteral("045"));
    QCOMPARE(h.Text(kMicrosecond), QStringLiteral("678"));
    QCOMPARE(h.Text(kTimeScale), scaleText);
    QCOMPARE(h.Text(kTimeReference), QStringLiteral("GPS"));
    QCOMPARE(h.Text(kPpsReference), QStringLiteral("PTP"));
    QCOMPARE(h.Text(kSynchronized), QStringLiteral("Yes"));
    QCOMPARE(h.Text(kHoldover), QStringLiteral("No"));
    QCOMPARE(h.Text(kFreeRun), QStringLiteral("ERR"));
    QCOMPARE(h.Text(kPtpMode), modeText);
    // The field that could not be read says why in its tooltip, the others nothing more.
    const auto note = [&h](int id) { return qobject_cast<ElidingLabel*>(h.viewer->Field(id))->ToolTipNote(); };
    QCOMPARE(note(kFreeRun),
             QStringLiteral("Not read: HORIX_SS_getFreeRun failed, status 14: a device control request failed"));
    QCOMPARE(note(kHoldover), QString());
    QCOMPARE(note(kYear), QString());
}

void ViewerFakeBoardTest::eventLinesAndTheirSuffixes() {
    Harness h;
    QVERIFY(h.ok);
    h.Open(Reply(Be({0})), Reply(Be({0})));
    // The time reference changed and holdover was entered: each at the board's stamp of it, or
    // at the board's clock where its stamp cannot be read.
    h.PushStates(Reply(Names("PTP", "GPS")), 0, 1, 1);
    h.endpoint.Push(Stamp({2010, 123, 9, 5, 7, 250000}));  // stamp 0: time reference
    h.endpoint.Push(Fail());                               // stamp 4: holdover state
    h.endpoint.Push(Reply({0, 2010, 123, 9, 5, 8, 0}));     // the board's clock
    h.endpoint.Push(Stamp({2010, 123, 9, 5, 6, 0}));       // stamp 5: entry into holdover
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kEventTimer));
    QListWidget* list = h.viewer->EventList();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("2010/123 09:05:07 : Time reference changed -> PTP"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("2010/123 09:05:08 : Holdover state changed -> State Yes"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("2010/123 09:05:06 : Entry into holdover"));

    // The same states again: nothing, and no stamp is read.
    h.PushStates(Reply(Names("PTP", "GPS")), 0, 1, 1);
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kEventTimer));
    QCOMPARE(list->count(), 3);

    // References that cannot be read are not a change; free-run is, and neither its stamp nor
    // the board's clock can be read: it is logged at the host's time.
    h.PushStates(Fail(), 1, 1, 1);
    h.endpoint.Push(Fail());
    h.endpoint.Push(Fail());
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kEventTimer));
    QCOMPARE(list->count(), 4);
    const QString hostTimed = list->item(3)->text();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}/\\d{3} \\d\\d:\\d\\d:\\d\\d : Free-run state changed -> State Yes$"))
                     .match(hostTimed)
                     .hasMatch() &&
                 std::abs(hostTimed.left(4).toInt() - QDateTime::currentDateTimeUtc().date().year()) <= 1,
             qPrintable(hostTimed));

    // The references read again are compared with the last ones known.
    h.PushStates(Reply(Names("PTP", "PPS1")), 1, 1, 1);
    h.endpoint.Push(Stamp({2011, 1, 0, 0, 0, 0}));
    QVERIFY(Fire(h.viewer->Timers(), BoardViewer::kEventTimer));
    QCOMPARE(list->count(), 5);
    QCOMPARE(list->item(4)->text(), QStringLiteral("2011/001 00:00:00 : PPS reference changed -> PPS1"));
}

void ViewerFakeBoardTest::uploadSendsWholeBlocksWithZerosPastTheEnd() {
    Harness h;
    QVERIFY(h.ok);
    QTemporaryDir dir;
    const std::string fpga = dir.filePath(QStringLiteral("fpga.bin")).toStdString();
    const std::string firmware = dir.filePath(QStringLiteral("fw.bin")).toStdString();
    std::vector<unsigned char> fpgaBytes(2500);
    for (std::size_t i = 0; i < fpgaBytes.size(); ++i) fpgaBytes[i] = static_cast<unsigned char>(0xA5 ^ i);
    const unsigned char head[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3};
    std::memcpy(fpgaBytes.data(), head, sizeof head);
    const unsigned char tail[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
    std::memcpy(fpgaBytes.data() + 2492, tail, sizeof tail);
    QVERIFY(viewer_test::WriteFile(fpga, fpgaBytes));
    QVERIFY(viewer_test::WriteFile(firmware, viewer_test::MakeImage(0, 2048)));

    ImageUpdateDialog d(fpga, firmware, h.seams.Seams(), *h.seams.worker);
    d.show();
    QCOMPARE(d.windowTitle(), QStringLiteral("Horix Update"));
    QCOMPARE(d.ImageText()->text(), QStringLiteral("---"));
    QCOMPARE(d.StateBar()->maximum(), 5);
    QCOMPARE(d.PercentBar()->maximum(), 100);
    QCOMPARE(d.Timers().Period(ImageUpdateDialog::kTickTimer), 500);

    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));  // phase 0 -> 1, nothing sent
    QVERIFY(h.UpdateBlocks().empty());
    // The state polls get no answer they can use.
    QCOMPARE(d.ImageText()->text(), QStringLiteral("Unkhnown"));
    QCOMPARE(d.StatusText()->text(), QStringLiteral("Unkhnown"));
    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));  // the FPGA image
    QCOMPARE(d.Phase(), lumetra::UpdatePhase::FirmwareDue);
    auto blocks = h.UpdateBlocks();
    QCOMPARE(blocks.size(), std::size_t{5});
    QCOMPARE(blocks[0].msgId, kUsStart);
    // The start record: the image kind, then the three header words 1, 2 and 3.
    QCOMPARE(blocks[0].payload, Be({1, 1, 1, 3}));
    for (int i = 0; i < 3; ++i) {
        const auto& b = blocks[1 + i];
        QCOMPARE(b.msgId, kUsData);
        QCOMPARE(b.payload.size(), std::size_t{4 + 1024});
        QCOMPARE(std::vector<uint8_t>(b.payload.begin(), b.payload.begin() + 4), Be({1}));
        const std::size_t from = 1024 * static_cast<std::size_t>(i);
        const std::size_t n = std::min<std::size_t>(1024, 2500 - from);
        QVERIFY(std::equal(b.payload.begin() + 4, b.payload.begin() + 4 + long(n), fpgaBytes.begin() + long(from)));
        // The last block holds 452 bytes of the file, then zeros.
        QVERIFY(std::all_of(b.payload.begin() + 4 + long(n), b.payload.end(), [](uint8_t c) { return c == 0; }));
    }
    QCOMPARE(blocks[4].msgId, kUsEnd);
    QCOMPARE(blocks[4].payload, (std::vector<uint8_t>{0, 0, 0, 1, 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04}));

    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));  // the firmware image
    QCOMPARE(d.Phase(), lumetra::UpdatePhase::Programming);
    blocks = h.UpdateBlocks();
    // 2048 bytes: exactly two blocks.
    QCOMPARE(blocks.size(), std::size_t{5 + 4});
    QCOMPARE(blocks[6].msgId, kUsData);
    QCOMPARE(blocks[7].msgId, kUsData);
    QCOMPARE(blocks[8].msgId, kUsEnd);
    QVERIFY(h.seams.boxes.empty());
    QVERIFY(d.isVisible());
}

void ViewerFakeBoardTest::doneCountRestartsWhenTheBoardDropsBelow100() {
    Harness h;
    QVERIFY(h.ok);
    ShownUpdate update(h.seams);
    QVERIFY(update.ok);
    ImageUpdateDialog& d = update.dialog;
    for (int i = 0; i < 3; ++i) QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    QCOMPARE(d.Phase(), lumetra::UpdatePhase::Programming);

    // 100 % on nine ticks, then 99, then a failed poll (done keeps its value, false), then
    // 100 % again: the dialog closes on the tenth tick of the last run, not before.
    std::vector<Script> polls;
    // The FPGA image is seen done first, then the firmware image.
    polls.push_back(Reply({1, 5, 100}));
    for (int i = 0; i < 8; ++i) polls.push_back(Reply({0, 5, 100}));
    polls.push_back(Reply({0, 5, 99}));
    polls.push_back(Fail());
    for (int i = 0; i < 10; ++i) polls.push_back(Reply({0, 5, 100}));
    for (std::size_t i = 0; i < polls.size(); ++i) {
        QVERIFY2(d.isVisible(), qPrintable(QString::number(i)));
        h.endpoint.Push(polls[i]);
        QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    }
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.Timers().IsActive(ImageUpdateDialog::kTickTimer));
    QCOMPARE(d.StatusText()->text(), QStringLiteral("CRC Flash"));
    QCOMPARE(d.PercentBar()->value(), 100);
    QVERIFY(h.seams.boxes.empty());
    // The update ends with a confirmation.
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
    QCOMPARE(h.seams.notices.notices[0].text, std::string(ImageUpdateDialog::kUpdateDone));
    QCOMPARE(h.seams.notices.notices[0].icon, lumetra::NoticeIcon::Information);
}

void ViewerFakeBoardTest::stateTexts_data() {
    QTest::addColumn<uint32_t>("kind");
    QTest::addColumn<uint32_t>("state");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("stateBar");
    QTest::addColumn<bool>("ends");
    // A state beyond the bar's range leaves it where the firmware's download put it (1).
    QTest::newRow("firmware idle") << 0u << 0u << "Run-time firmware image" << "Idle" << 0 << false;
    QTest::newRow("FPGA erase") << 1u << 3u << "Run-time FPGA image" << "Erase" << 3 << false;
    QTest::newRow("failed") << 1u << 6u << "Run-time FPGA image" << "Failed" << 1 << true;
    QTest::newRow("unknown codes") << 2u << 9u << "00000002" << "00000009" << 1 << false;
}

void ViewerFakeBoardTest::stateTexts() {
    QFETCH(uint32_t, kind);
    QFETCH(uint32_t, state);
    QFETCH(QString, image);
    QFETCH(QString, status);
    QFETCH(int, stateBar);
    QFETCH(bool, ends);
    Harness h;
    QVERIFY(h.ok);
    ShownUpdate update(h.seams);
    QVERIFY(update.ok);
    ImageUpdateDialog& d = update.dialog;
    // The board's state is shown once both images of this update went out.
    for (int i = 0; i < 3; ++i) QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    QCOMPARE(d.Phase(), lumetra::UpdatePhase::Programming);
    h.endpoint.Push(Reply({kind, state, 42}));
    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    QCOMPARE(d.ImageText()->text(), image);
    QCOMPARE(d.StatusText()->text(), status);
    QCOMPARE(d.StateBar()->value(), stateBar);
    QCOMPARE(d.PercentBar()->value(), 42);
    if (ends) {
        // A board that fails an image of this update ends it at once, saying which and where.
        QVERIFY(!d.isVisible());
        QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
        QCOMPARE(h.seams.notices.notices[0].text,
                 std::string("Error On Update!\nRun-time FPGA image: the board reported the update state Failed at 42 %"));
        return;
    }
    // A failed poll empties both bars.
    h.endpoint.Push(Fail());
    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    QCOMPARE(d.StatusText()->text(), QStringLiteral("Unkhnown"));
    QCOMPARE(d.PercentBar()->value(), 0);
}

void ViewerFakeBoardTest::stateOfAnEarlierUpdateIsNeverShown() {
    Harness h;
    QVERIFY(h.ok);
    ShownUpdate update(h.seams);
    QVERIFY(update.ok);
    ImageUpdateDialog& d = update.dialog;
    // Before anything is sent the board still reports how the last update ended.
    h.endpoint.Push(Reply({0, 6, 30}));
    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    QCOMPARE(d.ImageText()->text(), QStringLiteral("---"));
    QCOMPARE(d.StatusText()->text(), QStringLiteral("---"));
    QCOMPARE(d.PercentBar()->value(), 0);
    // The FPGA image goes out: the window speaks of it.
    h.endpoint.Push(Reply({0, 6, 30}));
    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    QCOMPARE(d.ImageText()->text(), QStringLiteral("Run-time FPGA image"));
    QCOMPARE(d.StatusText()->text(), QStringLiteral("Download"));
    QCOMPARE(d.StateBar()->value(), 1);
    // The firmware's failure of the last update, still reported before its new start, neither
    // shows nor ends this update.
    h.endpoint.Push(Reply({0, 6, 30}));
    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    QCOMPARE(d.Phase(), lumetra::UpdatePhase::Programming);
    QCOMPARE(d.ImageText()->text(), QStringLiteral("Run-time firmware image"));
    QCOMPARE(d.StatusText()->text(), QStringLiteral("Download"));
    QVERIFY(d.isVisible());
    QVERIFY(h.seams.notices.notices.empty());
}

void ViewerFakeBoardTest::failedUploads_data() {
    QTest::addColumn<QString>("fpgaFile");      // "" : no such file
    QTest::addColumn<int>("failDataBlock");     // -1: none
    QTest::addColumn<int>("expectedBlocks");    // start, data, end and cancel frames sent
    QTest::addColumn<QString>("reason");        // after "Error On Update!" and the file's path
    QTest::newRow("unreadable FPGA file") << QString() << -1 << 0
                                          << "cannot be opened: No such file or directory";
    QTest::newRow("19-byte file") << QStringLiteral("19") << -1 << 0
                                  << "too short (19 bytes): an image file holds at least its 12-byte header and "
                                     "8-byte trailer";
    // Started on the board and not ended: the board is told to drop it.
    QTest::newRow("second data block refused") << QStringLiteral("3000") << 1 << 4
                                               << "the upload failed: HORIX_US_data failed, status 14: "
                                                  "a device control request failed; the upload was cancelled on "
                                                  "the board";
}

void ViewerFakeBoardTest::failedUploads() {
    QFETCH(QString, fpgaFile);
    QFETCH(int, failDataBlock);
    QFETCH(int, expectedBlocks);
    QFETCH(QString, reason);
    Harness h;
    QVERIFY(h.ok);
    QTemporaryDir dir;
    std::string fpga = dir.filePath(QStringLiteral("missing.bin")).toStdString();
    if (!fpgaFile.isEmpty()) {
        fpga = dir.filePath(QStringLiteral("fpga.bin")).toStdString();
        QVERIFY(viewer_test::WriteFile(fpga, viewer_test::MakeImage(1, std::size_t(fpgaFile.toInt()))));
    }
    const std::string firmware = dir.filePath(QStringLiteral("fw.bin")).toStdString();
    QVERIFY(viewer_test::WriteFile(firmware, viewer_test::MakeImage(0, 2048)));

    ImageUpdateDialog d(fpga, firmware, h.seams.Seams(), *h.seams.worker);
    d.show();
    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    h.endpoint.Push(Fail());                                // the poll of the upload tick
    if (failDataBlock >= 0) {
        h.endpoint.Push(Script{});                          // start
        for (int i = 0; i < failDataBlock; ++i) h.endpoint.Push(Script{});
        h.endpoint.Push(Fail());
    }
    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    QCOMPARE(d.Phase(), lumetra::UpdatePhase::Failing);
    QVERIFY(h.seams.notices.notices.empty());
    QVERIFY(Fire(d.Timers(), ImageUpdateDialog::kTickTimer));
    // "Error On Update!" as ever, and why: the file, its problem or the failed call.
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(h.seams.notices.notices[0].text),
             QStringLiteral("Error On Update!\n") + QString::fromStdString(fpga) + QStringLiteral(": ") + reason);
    QCOMPARE(h.seams.notices.notices[0].icon, lumetra::NoticeIcon::Error);
    QVERIFY(h.seams.boxes.empty());
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // Nothing more after the failure but its cancel: no end record, and never the firmware image.
    const auto blocks = h.UpdateBlocks();
    QCOMPARE(int(blocks.size()), expectedBlocks);
    if (failDataBlock >= 0) {
        QCOMPARE(blocks.back().msgId, kUsCancel);
        QCOMPARE(blocks.back().payload, Be({HORIX_IMAGE_FPGA}));  // the image kind it cancels
    }
}

QTEST_MAIN(ViewerFakeBoardTest)
#include "viewer_fake_board_test.moc"
