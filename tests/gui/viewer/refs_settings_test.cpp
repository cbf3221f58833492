// SPDX-License-Identifier: MIT
// The reference settings dialog against horix-sim's reference table: the list format, adding
// and removing entries, the 200 ms waits through the clock.
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "board_view.h"
#include "control_id.h"
#include "control_ids.h"
#include "ref_list_font.h"
#include "reference_settings_dialog.h"
#include "sim_process.h"
#include "board_module_connection.h"
#include "viewer_harness.h"

using lumetra::ui::ReferenceSettingsDialog;
namespace reference_controls = lumetra::ui::reference_controls;

namespace {

struct Harness {
    Harness() {
        ok = sim.Start({"--no-pacing"}) && seams.ConnectBoard();
    }
    ~Harness() {
        seams.worker.reset();
        sim.Stop();
    }
    lumetra::test::SimProcess sim;
    viewer_test::ScriptedSeams seams;
    bool ok = false;
};

QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

// The one line that differs between two listings, as (index, text); (-1, "") when none or
// more than one differ.
std::pair<int, QString> Changed(const QStringList& before, const QStringList& after) {
    std::pair<int, QString> found{-1, QString()};
    if (before.size() != after.size()) return found;
    for (int i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        if (found.first != -1) return {-1, QString()};
        found = {i, after[i]};
    }
    return found;
}

// Clicks and waits until the board calls it asked for are done and shown.
void Click(QDialog& d, int id) {
    QTest::mouseClick(qobject_cast<QPushButton*>(lumetra::ui::FindControl(&d, id)), Qt::LeftButton);
    viewer_test::Settle();
}

// Shows the dialog and waits for its table.
void Show(QDialog& d) {
    d.show();
    viewer_test::Settle();
}

// Types an entry into the three fields and clicks "Add Ref.".
void Add(ReferenceSettingsDialog& d, const QString& time, const QString& pps, const QString& priority) {
    d.TimeEdit()->setText(time);
    d.PpsEdit()->setText(pps);
    d.PriorityEdit()->setText(priority);
    Click(d, reference_controls::kAdd);
}

}  // namespace

class RefsSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheWorkingTableInAFixedPitchFont();
    void listFontFallsBackWhenTheFamilyIsNotDrawnFixed_data();
    void listFontFallsBackWhenTheFamilyIsNotDrawnFixed();
    void addSendsTheEntryAndReadsTheTableBack_data();
    void addSendsTheEntryAndReadsTheTableBack();
    void entriesTheBoardCannotHoldAreNotSent_data();
    void entriesTheBoardCannotHoldAreNotSent();
    void removeAsksMarksAndRemovesOnOkOnly();
    void cancelPutsNothingAwayButKeepsAnAddedEntry();
    void boardRefusalsAreToldInWords();
};

void RefsSettingsTest::opensWithTheWorkingTableInAFixedPitchFont() {
    Harness h;
    QVERIFY(h.ok);
    ReferenceSettingsDialog d(h.seams.Seams(), *h.seams.worker);
    Show(d);
    QCOMPARE(d.windowTitle(), QStringLiteral("Reference Settings"));
    const QStringList lines = Lines(d.List());
    QCOMPARE(lines.size(), 15);
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(QString::number(i).leftJustified(3) + QStringLiteral(" | ")),
                 qPrintable(lines[i]));
    QVERIFY(d.List()->selectedItems().isEmpty());
    // Sized to its table: all fifteen lines without scrolling, each whole.
    QTRY_COMPARE(d.List()->verticalScrollBar()->maximum(), 0);
    const QFontMetrics fm(d.List()->font());
    for (const QString& line : lines)
        QVERIFY2(d.List()->viewport()->width() >= fm.horizontalAdvance(line), qPrintable(line));
    // Fixed pitch as the system draws it; only a system without any fixed-pitch font may give
    // less, and then the list has the system's own fixed font.
    const QFont font = d.List()->font();
    QCOMPARE(font.pixelSize(), lumetra::ui::kRefListFontPixels);
    if (!QFontInfo(font).fixedPitch()) {
        QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        QCOMPARE(font.family(), system.family());
        system.setPixelSize(lumetra::ui::kRefListFontPixels);
        QVERIFY(!QFontInfo(system).fixedPitch());
    }
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(0));
}

void RefsSettingsTest::listFontFallsBackWhenTheFamilyIsNotDrawnFixed_data() {
    QTest::addColumn<bool>("wantedIsFixed");
    QTest::newRow("drawn fixed: the family asked for") << true;
    QTest::newRow("drawn proportional: the fallback") << false;
}

void RefsSettingsTest::listFontFallsBackWhenTheFamilyIsNotDrawnFixed() {
    QFETCH(bool, wantedIsFixed);
    QFont wanted(QStringLiteral("Wanted Family"));
    wanted.setPixelSize(30);
    wanted.setItalic(true);
    QFont fallback(QStringLiteral("Fallback Family"));
    fallback.setBold(true);
    QStringList asked;
    const QFont chosen = lumetra::ui::ChooseRefListFont(wanted, fallback, [&](const QFont& f) {
        asked << f.family();
        return f.family() == QStringLiteral("Wanted Family") && wantedIsFixed;
    });
    QCOMPARE(asked, QStringList{QStringLiteral("Wanted Family")});
    QCOMPARE(chosen.family(), wantedIsFixed ? QStringLiteral("Wanted Family") : QStringLiteral("Fallback Family"));
    // Whichever it is, it has the list's size and plain style.
    QCOMPARE(chosen.pixelSize(), lumetra::ui::kRefListFontPixels);
    QCOMPARE(chosen.weight(), QFont::Normal);
    QVERIFY(!chosen.italic());
}

void RefsSettingsTest::addSendsTheEntryAndReadsTheTableBack_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("pps");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("line");  // after the index column
    QTest::newRow("plain") << "GPS" << "GPS" << "1" << "EN  | 1   | GPS  | GPS ";
    QTest::newRow("priority 1000 widens its column") << "PTP" << "PTP" << "1000"
                                                     << "EN  | 1000 | PTP  | PTP ";
    QTest::newRow("no PPS reference") << "HOST" << "" << "12" << "EN  | 12  | HOST |     ";
    QTest::newRow("blanks") << "NTP" << "NTP" << "  5" << "EN  | 5   | NTP  | NTP ";
}

void RefsSettingsTest::addSendsTheEntryAndReadsTheTableBack() {
    QFETCH(QString, time);
    QFETCH(QString, pps);
    QFETCH(QString, priority);
    QFETCH(QString, line);
    Harness h;
    QVERIFY(h.ok);
    ReferenceSettingsDialog d(h.seams.Seams(), *h.seams.worker);
    Show(d);
    const QStringList before = Lines(d.List());
    Add(d, time, pps, priority);
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(200));
    const auto [index, text] = Changed(before, Lines(d.List()));
    QVERIFY(index >= 0);
    QCOMPARE(text, QString::number(index).leftJustified(3) + QStringLiteral(" | ") + line);
    // The fields keep their texts.
    QCOMPARE(d.TimeEdit()->text(), time);
    QCOMPARE(d.PriorityEdit()->text(), priority);
    QVERIFY(d.List()->selectedItems().isEmpty());
}


void RefsSettingsTest::entriesTheBoardCannotHoldAreNotSent_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("pps");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("says");
    QTest::newRow("six characters") << "IRIGAB" << "PPS" << "7" << "time reference name must be at most 4";
    QTest::newRow("not ASCII") << "GPS" << "G\u00fc" << "7" << "PPS reference name must be at most 4 printable ASCII";
    QTest::newRow("digits then letters") << "HOST" << "HOST" << "12abc" << "priority must be a whole number";
    QTest::newRow("no digits") << "DCF" << "DCF" << "abc" << "priority must be a whole number";
    QTest::newRow("empty priority") << "DCF" << "DCF" << "" << "priority must be a whole number";
    // The board keeps priorities unsigned: -5 would be stored as 4294967291.
    QTest::newRow("negative priority") << "NTP" << "NTP" << "  -5" << "priority must be a whole number 0..4294967295";
    // An entry without a time reference is one the board would refuse.
    QTest::newRow("no time reference") << "" << "GPS" << "2" << "time reference name";
}

void RefsSettingsTest::entriesTheBoardCannotHoldAreNotSent() {
    QFETCH(QString, time);
    QFETCH(QString, pps);
    QFETCH(QString, priority);
    QFETCH(QString, says);
    Harness h;
    QVERIFY(h.ok);
    ReferenceSettingsDialog d(h.seams.Seams(), *h.seams.worker);
    Show(d);
    const QStringList before = Lines(d.List());
    Add(d, time, pps, priority);
    QCOMPARE(Lines(d.List()), before);
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(0));  // nothing sent, nothing awaited
    QCOMPARE(h.seams.notices.notices.size(), std::size_t(1));
    QVERIFY2(h.seams.notices.notices[0].text.find(says.toStdString()) != std::string::npos,
             h.seams.notices.notices[0].text.c_str());
    QCOMPARE(h.seams.notices.notices[0].icon, lumetra::NoticeIcon::Error);
    QCOMPARE(d.TimeEdit()->text(), time);  // the fields keep what was typed, to be mended
}

void RefsSettingsTest::removeAsksMarksAndRemovesOnOkOnly() {
    Harness h;
    QVERIFY(h.ok);
    std::vector<QString> asked;
    int answer = QMessageBox::Yes;
    h.seams.onOther = [&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box) return static_cast<int>(QDialog::Rejected);
        asked.push_back(box->text());
        return answer;
    };
    ReferenceSettingsDialog d(h.seams.Seams(), *h.seams.worker);
    Show(d);
    const QStringList empty = Lines(d.List());
    d.TimeEdit()->setText(QStringLiteral("PTP"));
    d.PriorityEdit()->setText(QStringLiteral("3"));
    Click(d, reference_controls::kAdd);
    const QStringList added = Lines(d.List());
    const auto [index, text] = Changed(empty, added);
    QVERIFY(index >= 0);

    // Nothing selected: nothing asked, no board call, no wait, the list is not even rebuilt.
    QListWidgetItem* first = d.List()->item(0);
    Click(d, reference_controls::kRemove);
    QVERIFY(asked.empty());
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(200));
    QCOMPARE(d.List()->item(0), first);

    // Asked, naming the entry; Cancel marks nothing.
    d.List()->setCurrentRow(index);
    answer = QMessageBox::Cancel;
    Click(d, reference_controls::kRemove);
    QCOMPARE(asked.size(), std::size_t{1});
    const QString entry = QStringLiteral("Entry %1 (time PTP, PPS none, priority 3)").arg(index);
    QVERIFY2(asked[0].startsWith(entry + QStringLiteral(" leaves the board's working reference table when you press OK")),
             qPrintable(asked[0]));
    QVERIFY(d.MarkedForRemoval().empty());

    // Yes marks it, struck out; the board still has it and nothing was awaited.
    answer = QMessageBox::Yes;
    Click(d, reference_controls::kRemove);
    QCOMPARE(d.MarkedForRemoval(), std::vector<int>{index});
    QVERIFY(d.List()->item(index)->font().strikeOut());
    QVERIFY(!d.List()->item(0 == index ? 1 : 0)->font().strikeOut());
    QVERIFY(d.List()->selectedItems().isEmpty());
    QCOMPARE(Lines(d.List()), added);
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(200));
    std::vector<std::string> board;
    auto observer = lumetra::BoardModuleConnection::Open(0, 0).connection;
    QVERIFY(observer != nullptr);
    QVERIFY(lumetra::ReadRefTableLines(*observer, board));
    QCOMPARE(board[static_cast<std::size_t>(index)], text.toStdString());

    // OK removes it, waits for the board and closes.
    Click(d, 1);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(h.seams.clock.Elapsed(), std::chrono::milliseconds(400));
    QVERIFY(lumetra::ReadRefTableLines(*observer, board));
    QCOMPARE(board[static_cast<std::size_t>(index)], empty[index].toStdString());
    QVERIFY(h.seams.notices.notices.empty());
}

void RefsSettingsTest::cancelPutsNothingAwayButKeepsAnAddedEntry() {
    Harness h;
    QVERIFY(h.ok);
    h.seams.onOther = [](QDialog& dialog) {
        return qobject_cast<QMessageBox*>(&dialog) ? static_cast<int>(QMessageBox::Yes)
                                                   : static_cast<int>(QDialog::Rejected);
    };
    std::vector<std::string> before;
    auto observer = lumetra::BoardModuleConnection::Open(0, 0).connection;
    QVERIFY(observer != nullptr);
    QVERIFY(lumetra::ReadRefTableLines(*observer, before));
    // The first entry the board holds, marked for removal, then Cancel.
    const auto held = std::find_if(before.begin(), before.end(), [](const std::string& l) {
        return l.find("| EN  |") != std::string::npos;
    });
    QVERIFY(held != before.end());
    const int index = static_cast<int>(held - before.begin());
    QString added;
    {
        ReferenceSettingsDialog d(h.seams.Seams(), *h.seams.worker);
        Show(d);
        d.List()->setCurrentRow(index);
        Click(d, reference_controls::kRemove);
        QCOMPARE(d.MarkedForRemoval(), std::vector<int>{index});
        // An entry added meanwhile goes to the board at once and stays there.
        const QStringList lines = Lines(d.List());
        d.TimeEdit()->setText(QStringLiteral("HOS2"));
        d.PriorityEdit()->setText(QStringLiteral("4"));
        Click(d, reference_controls::kAdd);
        added = Changed(lines, Lines(d.List())).second;
        QVERIFY(!added.isEmpty());
        // The mark outlives the table read after the add.
        QCOMPARE(d.MarkedForRemoval(), std::vector<int>{index});
        const auto elapsed = h.seams.clock.Elapsed();
        Click(d, 2);
        QVERIFY(!d.isVisible());
        QCOMPARE(h.seams.clock.Elapsed(), elapsed);  // nothing sent on Cancel
    }
    std::vector<std::string> after;
    QVERIFY(lumetra::ReadRefTableLines(*observer, after));
    QCOMPARE(after[static_cast<std::size_t>(index)], before[static_cast<std::size_t>(index)]);
    QVERIFY(std::find(after.begin(), after.end(), added.toStdString()) != after.end());
}

void RefsSettingsTest::boardRefusalsAreToldInWords() {
    Harness h;
    QVERIFY(h.ok);
    ReferenceSettingsDialog d(h.seams.Seams(), *h.seams.worker);
    Show(d);
    const QStringList before = Lines(d.List());

    // An empty time reference is not sent: the board would refuse it, and the user is told why.
    Add(d, QString(), QStringLiteral("GPS"), QStringLiteral("2"));
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
    QCOMPARE(h.seams.notices.notices[0].text,
             std::string("The reference was not added: time reference name must not be empty (the board takes "
                         "no entry without a time reference)"));

    // The board refuses a value: its reason is shown, and so is the failed read that follows.
    bool done = false;
    h.sim.Ctl({"fault", "error=100", "error-class=6", "error-code=4"}, &done);
    QVERIFY(done);
    Add(d, QStringLiteral("PTP"), QStringLiteral("PTP"), QStringLiteral("3"));
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{3});
    QCOMPARE(h.seams.notices.notices[1].text,
             std::string("The reference was not added: HORIX_RS_addEntry failed, status 20004: board error: value "
                         "out of range"));
    QCOMPARE(h.seams.notices.notices[2].text,
             std::string("The reference table could not be read: HORIX_RS_getTable failed, status 20004: board "
                         "error: value out of range"));
    QCOMPARE(h.seams.notices.notices[1].icon, lumetra::NoticeIcon::Error);
    QVERIFY(Lines(d.List()).isEmpty());

    // Once the board takes calls again, the table is the one from before, and a remove the
    // board refuses is told the same way.
    h.sim.Ctl({"clear"}, &done);
    d.RefreshList();
    viewer_test::Settle();
    QCOMPARE(Lines(d.List()), before);
    h.seams.onOther = [](QDialog& dialog) {
        return qobject_cast<QMessageBox*>(&dialog) ? static_cast<int>(QMessageBox::Yes)
                                                   : static_cast<int>(QDialog::Rejected);
    };
    d.List()->setCurrentRow(0);
    Click(d, reference_controls::kRemove);
    QCOMPARE(d.MarkedForRemoval(), std::vector<int>{0});
    // A board that fails on OK: told, and the dialog stays open with the entry still marked.
    h.sim.Ctl({"fault", "error=100", "error-class=5"}, &done);
    QVERIFY(done);
    Click(d, 1);
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{5});
    QCOMPARE(h.seams.notices.notices[3].text,
             std::string("The marked entries were not removed: HORIX_RS_getTable failed, status 10005: board "
                         "error: index out of range"));
    QVERIFY(d.isVisible());
    QVERIFY(d.result() != QDialog::Accepted);
    QCOMPARE(d.MarkedForRemoval(), std::vector<int>{0});
    // Once it answers again, OK removes the entry and closes.
    h.sim.Ctl({"clear"}, &done);
    Click(d, 1);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    std::vector<std::string> lines;
    auto observer = lumetra::BoardModuleConnection::Open(0, 0).connection;
    QVERIFY(observer != nullptr);
    QVERIFY(lumetra::ReadRefTableLines(*observer, lines));
    QVERIFY(lines[0] != before[0].toStdString());
}

QTEST_MAIN(RefsSettingsTest)
#include "refs_settings_test.moc"
