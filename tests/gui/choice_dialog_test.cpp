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
#include "host_connection.h"

using lumetra::ui::ConnectionDialog;
namespace choice_controls = lumetra::ui::choice_controls;

namespace {

// Looks a control up by its numeric id and casts it to the widget class asked for. A failed lookup
// and a control of another class both leave a null pointer, and qFatal then ends the whole test
// program, not just one test. Callers can therefore use the result without a check.
template <class W>
W* Ctl(QWidget& dlg, int id) {
    auto* w = qobject_cast<W*>(lumetra::ui::FindControl(&dlg, id));
    if (!w) qFatal("control %d missing", id);
    return w;
}

}  // namespace

// Tests that need a dialog build their own and pass a lambda in place of the port scan, so results
// do not depend on the machine's ports. A slot ending in _data supplies the rows for the slot of
// the same name without the suffix, which runs once per row.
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
    void hostOptionListsModulesAndOkWaitsForAUsableChoice();
    void hostModuleWords_data();
    void hostModuleWords();
};

void ChoiceDialogTest::opensWithTheFieldsStartUpGave() {
    ConnectionDialog dlg(nullptr, [] { return std::vector<std::string>{}; });
    QCOMPARE(dlg.deviceName, std::string());
    QCOMPARE(dlg.instanceIndex, 0);
    // The fields are set between construction and show(), because it is on opening that the dialog
    // takes its edits' texts from them.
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
    // Opening has put serial back to false. The other three fields must come through the filling
    // of the edits unchanged.
    QVERIFY(!dlg.serial);
    QCOMPARE(dlg.boardIndex, 3);
    QCOMPARE(dlg.instanceIndex, 1);
    QCOMPARE(dlg.deviceName, std::string("\\\\.\\horixpci"));
}

// Byte order puts ttyS10 before ttyS2, because '1' is less than '2' at the first differing
// character. The list returned holds ttyS2 twice and the box shows it once, so five names become
// four items.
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
    // The first item reaches comPort without any selection by the user.
    QCOMPARE(dlg.comPort, std::string("/dev/ttyS10"));
}

void ChoiceDialogTest::noPortsLeaveTheNameEmpty() {
    ConnectionDialog dlg(nullptr, [] { return std::vector<std::string>{}; });
    // Starts from a non-empty name, so the last check proves that opening clears it and not merely
    // that it was empty by default.
    dlg.comPort = "left over";
    dlg.show();
    QCOMPARE(Ctl<QComboBox>(dlg, choice_controls::kPortList)->count(), 0);
    QCOMPARE(dlg.comPort, std::string());
}

// Each row pairs the keys typed with the number both index fields must hold. Leading blanks and
// one sign are accepted, reading stops at the first character that is not a digit, and text
// without digits gives 0.
void ChoiceDialogTest::indexEditsReadAsAtoi_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("digits then letters") << "12abc" << 12;
    QTest::newRow("cleared") << "" << 0;
    QTest::newRow("letters only") << "abc" << 0;
    QTest::newRow("blanks and sign") << "  -7" << -7;
    QTest::newRow("plus sign") << "+5x" << 5;
    // Values outside int are held at the nearest limit. The C library's atoi promises nothing for
    // these, so this row and the next set the rule for the dialog.
    QTest::newRow("too large") << "99999999999" << INT_MAX;
    QTest::newRow("too small") << "-99999999999" << INT_MIN;
}

void ChoiceDialogTest::indexEditsReadAsAtoi() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    ConnectionDialog dlg(nullptr, [] { return std::vector<std::string>{}; });
    // No row expects 4, so a field that misses its update cannot pass by chance.
    dlg.boardIndex = 4;
    dlg.instanceIndex = 4;
    dlg.show();
    for (int id : {choice_controls::kBoardEdit, choice_controls::kInstanceEdit}) {
        auto* edit = Ctl<QLineEdit>(dlg, id);
        // The old text is removed by a key press of its own. In the "cleared" row nothing is typed
        // afterwards, so this deletion is the only edit that can take the field from 4 to 0.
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

    // Going back only enables the edits again. Their texts and boardIndex must be what they were
    // before the switch, so disabling may not clear them.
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
    // The name is 305 bytes long, five for "/dev/" and 300 for the rest. After the cut to 200 it
    // keeps the prefix and 195 x's. It sorts after "/dev/a", which makes it item 1 below.
    const std::string longName = "/dev/" + std::string(300, 'x');
    ConnectionDialog dlg(nullptr, [&] { return std::vector<std::string>{"/dev/a", longName}; });
    dlg.show();
    Ctl<QComboBox>(dlg, choice_controls::kPortList)->setCurrentIndex(1);
    QCOMPARE(dlg.comPort, longName.substr(0, 200));

    auto* device = Ctl<QLineEdit>(dlg, choice_controls::kDeviceEdit);
    // Only the field is checked, so the test holds whether the edit itself limits the text or the
    // copy into deviceName does.
    device->setText(QString(250, QLatin1Char('d')));
    QCOMPARE(dlg.deviceName, std::string(200, 'd'));
}

void ChoiceDialogTest::escapeCancelsAndOkAccepts() {
    ConnectionDialog cancelled(nullptr, [] { return std::vector<std::string>{}; });
    cancelled.show();
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    QCOMPARE(cancelled.result(), static_cast<int>(QDialog::Rejected));
    // A QDialog's result starts at 0, which is also Rejected, so it is the hidden window that
    // shows Escape really closed the dialog.
    QVERIFY(!cancelled.isVisible());

    ConnectionDialog accepted(nullptr, [] { return std::vector<std::string>{}; });
    accepted.show();
    // With the board option chosen and no host functions passed in, nothing holds OK back.
    QTest::mouseClick(Ctl<QPushButton>(accepted, lumetra::ui::dialog_controls::kOk), Qt::LeftButton);
    QCOMPARE(accepted.result(), static_cast<int>(QDialog::Accepted));
}

// The dialog gets two more functions here: one lists the modules of a host, the other judges host
// and module when OK is pressed. The listing is faked, while the judging is the program's own
// HostChoiceRefusal.
void ChoiceDialogTest::hostOptionListsModulesAndOkWaitsForAUsableChoice() {
    std::vector<std::string> askedHosts;
    ConnectionDialog dlg(
        nullptr, [] { return std::vector<std::string>{"/dev/ttyS0"}; },
        [&](const std::string& host) {
            // Every question is recorded, so the test can tell when the dialog asks. The host
            // "down" gets an empty list with a reason, and any other host gets three modules with
            // an empty reason.
            askedHosts.push_back(host);
            if (host == "down") return ConnectionDialog::HostModules{{}, "lumetrad on down: Connection refused"};
            return ConnectionDialog::HostModules{{"0-0", "0-1", "/dev/ttyUSB0"}, ""};
        },
        lumetra::ui::HostChoiceRefusal);
    dlg.host = "ops@rack7";
    dlg.hostModule = "0-1";
    // Unlike serial, which opening resets, this flag decides the option the dialog opens on.
    dlg.startOnHost = true;
    dlg.show();
    auto* host = Ctl<QLineEdit>(dlg, choice_controls::kHostEdit);
    auto* modules = Ctl<QComboBox>(dlg, choice_controls::kHostModuleList);
    auto* problem = Ctl<QLabel>(dlg, choice_controls::kHostProblem);
    auto* list = Ctl<QPushButton>(dlg, choice_controls::kListHostModules);
    // It opens where it was left: on the other host, with its host and module.
    QVERIFY(dlg.onHost);
    QVERIFY(Ctl<QRadioButton>(dlg, choice_controls::kHostOption)->isChecked());
    QVERIFY(!Ctl<QRadioButton>(dlg, choice_controls::kBoardOption)->isChecked());
    QVERIFY(!Ctl<QLineEdit>(dlg, choice_controls::kBoardEdit)->isEnabled());
    QVERIFY(!Ctl<QComboBox>(dlg, choice_controls::kPortList)->isEnabled());
    QCOMPARE(host->text(), QStringLiteral("ops@rack7"));
    QCOMPARE(modules->currentText(), QStringLiteral("0-1"));

    // Listed: what was typed stays chosen when the host serves it.
    list->click();
    // One entry means that opening with a host already filled in asked nothing; only the button
    // did. The module "0-1" is second in the list, so it is kept by its text and not replaced by
    // the first item, as happens with ports.
    QCOMPARE(askedHosts, (std::vector<std::string>{"ops@rack7"}));
    QCOMPARE(modules->count(), 3);
    QCOMPARE(dlg.hostModule, std::string("0-1"));
    QVERIFY(problem->isHidden());
    // A host that cannot be reached says why, and the typed module stays.
    host->setText(QStringLiteral("down"));
    list->click();
    QCOMPARE(problem->text(), QStringLiteral("lumetrad on down: Connection refused"));
    QVERIFY(!problem->isHidden());
    QCOMPARE(dlg.hostModule, std::string("0-1"));

    // OK waits for a host that cannot be an ssh option and a module it can name.
    auto* ok = Ctl<QPushButton>(dlg, lumetra::ui::dialog_controls::kOk);
    host->setText(QStringLiteral("-oProxyCommand=x"));
    ok->click();
    // A refused OK leaves the dialog open and puts the reason in the label, beginning with the
    // name of the entry at fault.
    QVERIFY(dlg.isVisible());
    QCOMPARE(problem->text(), QStringLiteral("Host: the host may not begin with '-': -oProxyCommand=x"));
    host->setText(QStringLiteral("rack7"));
    // The host is good now, so the refusal must come from the module: 256 is one above the highest
    // instance.
    modules->setEditText(QStringLiteral("0-256"));
    ok->click();
    QVERIFY(dlg.isVisible());
    QVERIFY(problem->text().startsWith(QStringLiteral("Module: ")));
    modules->setEditText(QStringLiteral("/dev/ttyUSB0"));
    ok->click();
    QCOMPARE(dlg.result(), static_cast<int>(QDialog::Accepted));
    // The fields hold the last texts entered, with nothing left from the refused ones.
    QCOMPARE(dlg.host, std::string("rack7"));
    QCOMPARE(dlg.hostModule, std::string("/dev/ttyUSB0"));

    // Back on the board: the other host's controls rest.
    Ctl<QRadioButton>(dlg, choice_controls::kBoardOption)->click();
    // The dialog is already accepted and hidden, but click() still works on its radio button and
    // onHost follows.
    QVERIFY(!dlg.onHost);
    QVERIFY(!host->isEnabled());
    QVERIFY(!list->isEnabled());
}

// Boards run up to 9999 and instances up to 255, with a row on each limit and one just past it. A
// dash must be followed by exactly one instance, while a board without a dash gets instance 0.
void ChoiceDialogTest::hostModuleWords_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("module");  // "board B instance I", "serial PORT" or "none"
    QTest::newRow("board and instance") << "3-1" << "board 3 instance 1";
    QTest::newRow("board alone") << "7" << "board 7 instance 0";
    QTest::newRow("highest") << "9999-255" << "board 9999 instance 255";
    QTest::newRow("board too high") << "10000-0" << "none";
    QTest::newRow("instance too high") << "0-256" << "none";
    QTest::newRow("no instance after the dash") << "0-" << "none";
    QTest::newRow("two dashes") << "0-1-2" << "none";
    QTest::newRow("empty") << "" << "none";
    QTest::newRow("a port's path") << "/dev/ttyUSB0" << "serial /dev/ttyUSB0";
    QTest::newRow("a port's name") << "ttyS1" << "serial ttyS1";
}

// The parsed module is flattened into one string, so a single comparison covers its kind and its
// numbers. An empty result stays "none".
void ChoiceDialogTest::hostModuleWords() {
    QFETCH(QString, words);
    QFETCH(QString, module);
    const auto m = lumetra::ui::HostModuleFromWords(words.toStdString());
    QString got = QStringLiteral("none");
    if (m && m->serial) got = QStringLiteral("serial ") + QString::fromStdString(m->port);
    if (m && !m->serial) got = QStringLiteral("board %1 instance %2").arg(m->board).arg(m->instance);
    QCOMPARE(got, module);
    // And back into words, a board's in their whole form.
    if (!m) return;
    // A board's expected words are built from its numbers, because "7" is read as board 7 instance
    // 0 and comes back as "7-0". A port must come back exactly as it was given.
    const QString back = m->serial ? words : QStringLiteral("%1-%2").arg(m->board).arg(m->instance);
    QCOMPARE(QString::fromStdString(lumetra::ui::HostModuleWords(*m)), back);
}

// The include below is needed because the Q_OBJECT class is declared in this source file. Without
// it the class's meta-object code would be missing at link time.
QTEST_MAIN(ChoiceDialogTest)
#include "choice_dialog_test.moc"
