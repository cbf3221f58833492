// Value field colours, the self-closing box and the property grid.
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include "dlg_auto_ok.h"
#include "mod_static.h"
#include "modal_runner.h"
#include "prop_grid_ctrl.h"
#include "timer_host.h"

using lumetra::ui::ManualTimerHost;
using lumetra::ui::PropertyRow;

namespace {

int CountPixels(const QImage& img, QColor colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == colour) ++n;
    return n;
}

// Every row of the grid below the top level, in order.
QList<QTreeWidgetItem*> AllRows(QTreeWidget& grid) {
    QList<QTreeWidgetItem*> rows;
    for (QTreeWidgetItemIterator it(&grid); *it; ++it) rows << *it;
    return rows;
}

}  // namespace

class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void modStaticColourFollowsLastUpdate_data();
    void modStaticColourFollowsLastUpdate();
    void modStaticDrawsTextRedThenBlackOnSameBackground();
    void autoOkCountsDownAndClosesItself();
    void autoOkIgnoresOtherTimersAndClosesOnOk();
    void gridBoardModeHoldsElevenGroupsAndTheirValueRows();
    void gridSerialModeHeadsEachGroupWithRefresh();
    void gridHasNoRowsForHiddenGroups();
    void gridOnlyRefreshRowsCanBeEdited();
    void gridLookAndOptionRowsFromATable();
};

void WidgetsTest::modStaticColourFollowsLastUpdate_data() {
    QTest::addColumn<QStringList>("updates");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("red");
    QTest::newRow("never updated keeps a red -") << QStringList{} << "-" << true;
    QTest::newRow("same text as the template") << QStringList{"-"} << "-" << false;
    QTest::newRow("new text") << QStringList{"Yes"} << "Yes" << true;
    QTest::newRow("ERR twice") << QStringList{"ERR", "ERR"} << "ERR" << false;
    QTest::newRow("case matters") << QStringList{"yes", "Yes"} << "Yes" << true;
    QTest::newRow("changed then kept") << QStringList{"1", "2", "2"} << "2" << false;
}

void WidgetsTest::modStaticColourFollowsLastUpdate() {
    QFETCH(QStringList, updates);
    QFETCH(QString, shown);
    QFETCH(bool, red);
    CModStatic field;
    for (const QString& u : updates) field.UpdateText(u);
    QCOMPARE(field.text(), shown);
    QCOMPARE(field.changed(), red);
    QCOMPARE(field.palette().color(QPalette::WindowText),
             red ? QColor(255, 63, 63) : QColor(0, 0, 0));
}

void WidgetsTest::modStaticDrawsTextRedThenBlackOnSameBackground() {
    QWidget parent;
    QPalette p = parent.palette();
    p.setColor(QPalette::Window, QColor(240, 240, 240));
    parent.setPalette(p);
    parent.setAutoFillBackground(true);
    auto* field = new CModStatic(&parent);
    field->setFont(QFont(field->font().family(), 20));
    field->resize(120, 40);
    parent.resize(120, 40);
    parent.show();

    field->UpdateText(QStringLiteral("MMMM"));
    QImage first = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(CountPixels(first, QColor(255, 63, 63)) > 20);
    QCOMPARE(first.pixelColor(118, 2), QColor(240, 240, 240));

    field->UpdateText(QStringLiteral("MMMM"));
    QImage second = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(CountPixels(second, QColor(255, 63, 63)), 0);
    QVERIFY(CountPixels(second, QColor(0, 0, 0)) > 20);
    QCOMPARE(second.pixelColor(118, 2), QColor(240, 240, 240));
}

void WidgetsTest::autoOkCountsDownAndClosesItself() {
    ManualTimerHost* timers = nullptr;
    CDlgAutoOk box(nullptr, [&timers] {
        auto t = std::make_unique<ManualTimerHost>();
        timers = t.get();
        return t;
    });
    box.SetMessage(QStringLiteral("Cold Reset ..."));
    QCOMPARE(box.windowTitle(), QStringLiteral("Lumetra Information"));

    QStringList captions;
    lumetra::ui::ScriptedRunner runner([&](QDialog& d) {
        captions << box.OkButton()->text();
        for (int tick = 0; tick < 3 && d.isVisible(); ++tick) {
            if (!timers->Fire(1)) break;
            captions << box.OkButton()->text();
        }
        return d.result();
    });
    const int result = runner.Run(box);
    QCOMPARE(box.MessageField()->text(), QStringLiteral("Cold Reset ..."));
    QCOMPARE(captions, (QStringList{"OK", "OK [2s]", "OK [1s]", "OK [1s]"}));
    QCOMPARE(result, static_cast<int>(QDialog::Accepted));
    QVERIFY(!box.isVisible());
    QVERIFY(!timers->IsActive(1));
}

void WidgetsTest::autoOkIgnoresOtherTimersAndClosesOnOk() {
    ManualTimerHost* timers = nullptr;
    CDlgAutoOk box(nullptr, [&timers] {
        auto t = std::make_unique<ManualTimerHost>();
        timers = t.get();
        return t;
    });
    box.show();
    QCOMPARE(timers->Period(1), 1000);
    timers->Start(7, 10);
    timers->Fire(7);
    QCOMPARE(box.OkButton()->text(), QStringLiteral("OK"));
    QVERIFY(box.isVisible());
    QTest::mouseClick(box.OkButton(), Qt::LeftButton);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), static_cast<int>(QDialog::Accepted));
}

void WidgetsTest::gridBoardModeHoldsElevenGroupsAndTheirValueRows() {
    CPropGridCtrl grid;
    grid.Build(false);
    const QStringList groups = {"GrandMaster Information", "Parent Information", "Clock Quality",
                                "Unit Information", "Module Information", "Ethernet Interface",
                                "Current Ethernet Interface", "Time Property", "Port State",
                                "Port Settings Information", "Clock Properties"};
    const QList<int> counts = {6, 5, 3, 7, 8, 5, 3, 8, 4, 7, 3};
    QCOMPARE(grid.topLevelItemCount(), groups.size());
    int values = 0;
    for (int i = 0; i < grid.topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = grid.topLevelItem(i);
        QCOMPARE(g->text(0), groups[i]);
        QCOMPARE(g->childCount(), counts[i]);
        QVERIFY(g->child(0)->data(0, CPropGridCtrl::kUserDataRole).toInt() >= 1015);
        for (int c = 0; c < g->childCount(); ++c) QCOMPARE(g->child(c)->text(1), QStringLiteral(" "));
        values += g->childCount();
    }
    QCOMPARE(values, 59);
    QCOMPARE(grid.CreatedRows().size(), std::size_t{70});
    QCOMPARE(grid.FindItemByData(1040)->text(0), QStringLiteral("Default Gateway,"));
    QCOMPARE(grid.FindItemByData(1050)->text(0), QStringLiteral("Log Peer Delay Request Interval,"));
    QCOMPARE(grid.FindItemByData(1046)->text(0), QStringLiteral("Ann Rcpt Timeout"));

    grid.SetValueFor(1037, QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(grid.FindItemByData(1037)->text(1), QStringLiteral("00:11:22:33:44:55"));
}

void WidgetsTest::gridSerialModeHeadsEachGroupWithRefresh() {
    CPropGridCtrl grid;
    grid.Build(true);
    QCOMPARE(grid.topLevelItemCount(), 11);
    for (int i = 0; i < grid.topLevelItemCount(); ++i) {
        QTreeWidgetItem* first = grid.topLevelItem(i)->child(0);
        QCOMPARE(first->text(0), QStringLiteral("Refresh"));
        QCOMPARE(first->text(1), QStringLiteral("DoubleClick To Refresh"));
        QCOMPARE(first->data(0, CPropGridCtrl::kUserDataRole).toInt(), 127);
    }
    QCOMPARE(grid.CreatedRows().size(), std::size_t{81});
    // Refresh rows carry user data 127, which no value field has.
    QCOMPARE(grid.FindItemByData(1015)->text(0), QStringLiteral("Identity"));
}

void WidgetsTest::gridHasNoRowsForHiddenGroups() {
    CPropGridCtrl grid;
    grid.Build(false);
    QStringList before;
    for (QTreeWidgetItem* r : AllRows(grid)) before << r->text(0) + "=" + r->text(1);
    for (int id : {1043, 1044, 1052, 1053, 1054, 1068}) {
        QVERIFY(grid.FindItemByData(id) == nullptr);
        grid.SetValueFor(id, QStringLiteral("Yes"));
    }
    QStringList after;
    for (QTreeWidgetItem* r : AllRows(grid)) after << r->text(0) + "=" + r->text(1);
    QCOMPARE(after, before);
    QVERIFY(grid.FindItemByData(4242) == nullptr);
}

void WidgetsTest::gridOnlyRefreshRowsCanBeEdited() {
    CPropGridCtrl grid;
    grid.resize(300, 600);
    grid.Build(true);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Asks the view to edit a cell and reports whether an editor opened.
    auto editorOpens = [&grid](QTreeWidgetItem* row, int column) {
        grid.editItem(row, column);
        QLineEdit* editor = grid.viewport()->findChild<QLineEdit*>();
        const bool open = editor != nullptr && editor->isVisible();
        if (editor) QTest::keyClick(editor, Qt::Key_Escape);
        // The closed editor is deleted later; make it happen before the next look.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return open;
    };
    QTreeWidgetItem* value = grid.FindItemByData(1016);
    QVERIFY(!editorOpens(value, 1));
    QVERIFY(!editorOpens(value, 0));
    QCOMPARE(value->text(1), QStringLiteral(" "));

    QTreeWidgetItem* refresh = grid.topLevelItem(0)->child(0);
    QVERIFY(!editorOpens(refresh, 0));
    QVERIFY(editorOpens(refresh, 1));
}

void WidgetsTest::gridLookAndOptionRowsFromATable() {
    static constexpr PropertyRow kTable[] = {
        {"Timing", lumetra::ui::kRowGroup, 0, 1},
        {"Mode", lumetra::ui::kRowItem, 2001, 1},
        {"Auto", lumetra::ui::kRowOption, 0, 1},
        {"Manual", lumetra::ui::kRowOption, 0, 1},
        {"Secret", lumetra::ui::kRowItem, 2002, 0},
        {"", lumetra::ui::kRowGroup, 0, 1},
        {"After the end", lumetra::ui::kRowGroup, 0, 1},
    };
    CPropGridCtrl grid;
    grid.Build(false, kTable);
    QCOMPARE(grid.topLevelItemCount(), 1);
    QTreeWidgetItem* mode = grid.FindItemByData(2001);
    QCOMPARE(mode->data(1, CPropGridCtrl::kOptionsRole).toStringList(),
             (QStringList{"Auto", "Manual"}));
    QVERIFY(grid.FindItemByData(2002) == nullptr);

    QCOMPARE(grid.headerItem()->text(0), QStringLiteral("PTP Property"));
    QCOMPARE(grid.headerItem()->text(1), QStringLiteral("PTP Value"));
    QVERIFY(!grid.header()->isHidden());
    QCOMPARE(grid.columnWidth(0), 100);
    QCOMPARE(grid.palette().color(QPalette::Base), QColor(228, 243, 254));
    QCOMPARE(grid.palette().color(QPalette::Text), QColor(0, 0, 0));
    QCOMPARE(grid.topLevelItem(0)->foreground(0).color(), QColor(33, 102, 49));
}

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
