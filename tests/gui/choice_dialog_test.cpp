// SPDX-License-Identifier: MIT
// The connection choice dialog: its fields in and out, the radio switching, the port list.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <climits>

#include "control_id.h"
#include "control_ids.h"
#include "connection_dialog.h"

using lumetra::ui::ConnectionDialog;
namespace choice_controls = lumetra::ui::choice_controls;

namespace {

template <class W>
W* Ctl(QWidget& dlg, int id) {
    auto* w = qobject_cast<W*>(lumetra::ui::FindControl(&dlg, id));
    if (!w) qFatal("control %d missing", id);
    return w;
}

}  // namespace

class ChoiceDialogTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheFieldsStartUpGave();
    void portListIsSortedByteWiseAndFirstIsTaken();
    void noPortsLeaveTheNameEmpty();
    void indexEditsReadAsAtoi_data();
    void indexEditsReadAsAtoi();
    void serialOptionAndBackKeepsTheEdits();
    void portSelectionAndLongNamesAreCut();
    void escapeCancelsAndOkAccepts();
};

void ChoiceDialogTest::opensWithTheFieldsStartUpGave() {
    ConnectionDialog dlg(nullptr, [] { return std::vector<std::string>{}; });
    QCOMPARE(dlg.deviceName, std::string());
    QCOMPARE(dlg.instanceIndex, 0);
    dlg.deviceName = "\\\\.\\horixpci";
    dlg.boardIndex = 3;
    dlg.instanceIndex = 1;
    dlg.serial = true;  // opening always starts on the board option
    dlg.show();

    QCOMPARE(dlg.windowTitle(), QStringLiteral("Horix Choice"));
    QCOMPARE(Ctl<QLineEdit>(dlg, choice_controls::kDeviceEdit)->text(), QStringLiteral("\\\\.\\horixpci"));
    QCOMPARE(Ctl<QLineEdit>(dlg, choice_controls::kBoardEdit)->text(), QStringLiteral("3"));
    QCOMPARE(Ctl<QLineEdit>(dlg, choice_controls::kInstanceEdit)->text(), QStringLiteral("1"));
    QCOMPARE(Ctl<QLabel>(dlg, choice_controls::kRelease)->text(), QStringLiteral("Release : 2010-09-29 (01)"));
    QCOMPARE(Ctl<QRadioButton>(dlg, choice_controls::kBoardOption)->text(), QStringLiteral("Horix Support"));
    QCOMPARE(Ctl<QRadioButton>(dlg, choice_controls::kSerialOption)->text(),
             QStringLiteral("Serial Communication with PTP Module"));
    QVERIFY(Ctl<QRadioButton>(dlg, choice_controls::kBoardOption)->isChecked());
    QVERIFY(!Ctl<QRadioButton>(dlg, choice_controls::kSerialOption)->isChecked());
    QVERIFY(!Ctl<QComboBox>(dlg, choice_controls::kPortList)->isEnabled());
    QVERIFY(!dlg.serial);
    QCOMPARE(dlg.boardIndex, 3);
    QCOMPARE(dlg.instanceIndex, 1);
    QCOMPARE(dlg.deviceName, std::string("\\\\.\\horixpci"));
}

void ChoiceDialogTest::portListIsSortedByteWiseAndFirstIsTaken() {
    ConnectionDialog dlg(nullptr, [] {
        return std::vector<std::string>{"/tmp/d/ttyHORIX0", "/dev/ttyS2", "/dev/ttyS10",
                                        "/dev/ttyS2", "/dev/ttyUSB0"};
    });
    dlg.show();
    auto* combo = Ctl<QComboBox>(dlg, choice_controls::kPortList);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QCOMPARE(items, (QStringList{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0", "/tmp/d/ttyHORIX0"}));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(dlg.comPort, std::string("/dev/ttyS10"));
}

void ChoiceDialogTest::noPortsLeaveTheNameEmpty() {
    ConnectionDialog dlg(nullptr, [] { return std::vector<std::string>{}; });
    dlg.comPort = "left over";
    dlg.show();
    QCOMPARE(Ctl<QComboBox>(dlg, choice_controls::kPortList)->count(), 0);
    QCOMPARE(dlg.comPort, std::string());
}

void ChoiceDialogTest::indexEditsReadAsAtoi_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("digits then letters") << "12abc" << 12;
    QTest::newRow("cleared") << "" << 0;
    QTest::newRow("letters only") << "abc" << 0;
    QTest::newRow("blanks and sign") << "  -7" << -7;
    QTest::newRow("plus sign") << "+5x" << 5;
    QTest::newRow("too large") << "99999999999" << INT_MAX;
    QTest::newRow("too small") << "-99999999999" << INT_MIN;
}

void ChoiceDialogTest::indexEditsReadAsAtoi() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    ConnectionDialog dlg(nullptr, [] { return std::vector<std::string>{}; });
    dlg.boardIndex = 4;
    dlg.instanceIndex = 4;
    dlg.show();
    for (int id : {choice_controls::kBoardEdit, choice_controls::kInstanceEdit}) {
        auto* edit = Ctl<QLineEdit>(dlg, id);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
    }
    QCOMPARE(dlg.boardIndex, value);
    QCOMPARE(dlg.instanceIndex, value);
}

void ChoiceDialogTest::serialOptionAndBackKeepsTheEdits() {
    ConnectionDialog dlg(nullptr, [] { return std::vector<std::string>{"/dev/ttyS0"}; });
    dlg.deviceName = "dev";
    dlg.boardIndex = 2;
    dlg.show();
    QWidget* edits[] = {Ctl<QLineEdit>(dlg, choice_controls::kDeviceEdit),
                        Ctl<QLineEdit>(dlg, choice_controls::kBoardEdit),
                        Ctl<QLineEdit>(dlg, choice_controls::kInstanceEdit)};

    Ctl<QRadioButton>(dlg, choice_controls::kSerialOption)->click();
    QVERIFY(dlg.serial);
    QVERIFY(Ctl<QRadioButton>(dlg, choice_controls::kSerialOption)->isChecked());
    QVERIFY(!Ctl<QRadioButton>(dlg, choice_controls::kBoardOption)->isChecked());
    for (QWidget* e : edits) QVERIFY(!e->isEnabled());
    QVERIFY(Ctl<QComboBox>(dlg, choice_controls::kPortList)->isEnabled());

    // A second click on a plain radio button keeps it checked.
    Ctl<QRadioButton>(dlg, choice_controls::kSerialOption)->click();
    QVERIFY(Ctl<QRadioButton>(dlg, choice_controls::kSerialOption)->isChecked());

    Ctl<QRadioButton>(dlg, choice_controls::kBoardOption)->click();
    QVERIFY(!dlg.serial);
    QVERIFY(Ctl<QRadioButton>(dlg, choice_controls::kBoardOption)->isChecked());
    QVERIFY(!Ctl<QRadioButton>(dlg, choice_controls::kSerialOption)->isChecked());
    for (QWidget* e : edits) QVERIFY(e->isEnabled());
    QVERIFY(!Ctl<QComboBox>(dlg, choice_controls::kPortList)->isEnabled());
    QCOMPARE(Ctl<QLineEdit>(dlg, choice_controls::kDeviceEdit)->text(), QStringLiteral("dev"));
    QCOMPARE(Ctl<QLineEdit>(dlg, choice_controls::kBoardEdit)->text(), QStringLiteral("2"));
    QCOMPARE(dlg.boardIndex, 2);
}

void ChoiceDialogTest::portSelectionAndLongNamesAreCut() {
    const std::string longName = "/dev/" + std::string(300, 'x');
    ConnectionDialog dlg(nullptr, [&] { return std::vector<std::string>{"/dev/a", longName}; });
    dlg.show();
    Ctl<QComboBox>(dlg, choice_controls::kPortList)->setCurrentIndex(1);
    QCOMPARE(dlg.comPort, longName.substr(0, 200));

    auto* device = Ctl<QLineEdit>(dlg, choice_controls::kDeviceEdit);
    device->setText(QString(250, QLatin1Char('d')));
    QCOMPARE(dlg.deviceName, std::string(200, 'd'));
}

void ChoiceDialogTest::escapeCancelsAndOkAccepts() {
    ConnectionDialog cancelled(nullptr, [] { return std::vector<std::string>{}; });
    cancelled.show();
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    QCOMPARE(cancelled.result(), static_cast<int>(QDialog::Rejected));
    QVERIFY(!cancelled.isVisible());

    ConnectionDialog accepted(nullptr, [] { return std::vector<std::string>{}; });
    accepted.show();
    QTest::mouseClick(Ctl<QPushButton>(accepted, lumetra::ui::dialog_controls::kOk), Qt::LeftButton);
    QCOMPARE(accepted.result(), static_cast<int>(QDialog::Accepted));
}

QTEST_MAIN(ChoiceDialogTest)
#include "choice_dialog_test.moc"
