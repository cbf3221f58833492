// SPDX-License-Identifier: MIT
// Value field colours, the self-closing box and the property grid.
#include <QAccessible>
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "control_ids.h"
#include "dialog_units.h"
#include "field_ids.h"
#include "message_box_notifier.h"
#include "self_closing_box.h"
#include "value_field.h"
#include "modal_runner.h"
#include "module_groups.h"
#include "property_grid.h"
#include "property_row_table.h"
#include "refresh_picture.h"
#include "timer_host.h"

using lumetra::GroupId;
using lumetra::test::ValueId;
using lumetra::ui::ManualTimerHost;
using lumetra::ui::PropertyGrid;
using lumetra::ui::PropertyRow;
using lumetra::ui::SelfClosingBox;
using lumetra::ui::ValueField;
namespace main_controls = lumetra::ui::main_controls;

namespace {

int CountPixels(const QImage& img, QColor colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == colour) ++n;
    return n;
}

// The grid's sections, by their titles, and which fields of the group description each holds:
// all, or for the Ethernet interface those written (as configured) and those only read (as it
// runs). The clock settings, PPS and ToD groups have none.
struct ShownSection {
    const char* title;
    GroupId group;
    int written;  // 0: every field; 1: the written ones; -1: the ones nobody writes
    int Rows() const {
        int n = 0;
        for (const lumetra::FieldInfo& f : lumetra::Group(group).fields)
            if (written == 0 || (f.write != lumetra::WriteId::None) == (written > 0)) ++n;
        return n;
    }
};
constexpr ShownSection kShownSections[] = {
    {"GrandMaster Information", GroupId::Grandmaster, 0},
    {"Parent Information", GroupId::Parent, 0},
    {"Clock Quality", GroupId::ClockQuality, 0},
    {"Unit Information", GroupId::Unit, 0},
    {"Module Information", GroupId::ModuleInfo, 0},
    {"Ethernet Interface", GroupId::Ethernet, 1},
    {"Current Ethernet Interface", GroupId::Ethernet, -1},
    {"Time Property", GroupId::TimeProperties, 0},
    {"Port State", GroupId::PortState, 0},
    {"Port Settings Information", GroupId::PortSettings, 0},
    {"Clock Properties", GroupId::ClockProperties, 0},
};

// Every field of the groups the grid shows.
int ShownValueRows() {
    int n = 0;
    for (const lumetra::GroupInfo& g : lumetra::AllGroups())
        if (g.id != GroupId::ClockSettings && g.id != GroupId::Pps && g.id != GroupId::Tod)
            n += int(g.fields.size());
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
    void noticesShowTheirTextAsItIs();
    void valueFieldColourFollowsLastUpdate_data();
    void valueFieldColourFollowsLastUpdate();
    void valueFieldDrawsTextRedThenBlackOnSameBackground();
    void valueFieldCutsWhatDoesNotFitAndKeepsItWhole_data();
    void valueFieldCutsWhatDoesNotFitAndKeepsItWhole();
    void valueFieldComparesWholeTextsNotWhatIsShown();
    void dialogUnitsFromTheFontsAverageCharacter();
    void dialogFontShrinksOnlyUntilTheWindowFits_data();
    void dialogFontShrinksOnlyUntilTheWindowFits();
    void autoOkCountsDownAndClosesItself();
    void autoOkIgnoresOtherTimersAndClosesOnOk();
    void gridBoardModeHoldsElevenGroupsAndTheirValueRows();
    void gridSerialModeHeadsEachGroupWithRefresh();
    void gridHasNoRowsForHiddenGroups();
    void namedValueFieldsAreTheDescribedOnes();
    void gridMirrorsEveryFieldOfTheGroupDescriptionOnce();
    void gridOnlyRefreshRowsCanBeEdited();
    void gridLookAndOptionRowsFromATable();
    void gridNamesWholeWhereThereIsRoomAndColumnsResizable();
    void gridSplitFavoursValuesAndIsRemembered();
    void valueFieldTellsScreenReadersItsValue();
    void refreshPictureIsAButtonThatCanBePressed();
};

void WidgetsTest::valueFieldColourFollowsLastUpdate_data() {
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

void WidgetsTest::valueFieldColourFollowsLastUpdate() {
    QFETCH(QStringList, updates);
    QFETCH(QString, shown);
    QFETCH(bool, red);
    ValueField field;
    for (const QString& u : updates) field.UpdateText(u);
    QCOMPARE(field.text(), shown);
    QCOMPARE(field.changed(), red);
    QCOMPARE(field.palette().color(QPalette::WindowText),
             red ? QColor(255, 63, 63) : QColor(0, 0, 0));
}

void WidgetsTest::valueFieldDrawsTextRedThenBlackOnSameBackground() {
    QWidget parent;
    QPalette p = parent.palette();
    p.setColor(QPalette::Window, QColor(240, 240, 240));
    parent.setPalette(p);
    parent.setAutoFillBackground(true);
    auto* field = new ValueField(&parent);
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

void WidgetsTest::valueFieldCutsWhatDoesNotFitAndKeepsItWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("slack");  // field width minus the text's width, in pixels
    QTest::addColumn<bool>("cut");
    const QString offset = QStringLiteral("-9223372036854775808");
    QTest::newRow("room to spare") << offset << 10 << false;
    QTest::newRow("exactly wide enough") << offset << 0 << false;
    QTest::newRow("a few pixels short") << offset << -4 << true;
    QTest::newRow("half the room") << QStringLiteral("00:0c:ec:ff:fe:0a:11:20") << -60 << true;
}

void WidgetsTest::valueFieldCutsWhatDoesNotFitAndKeepsItWhole() {
    QFETCH(QString, text);
    QFETCH(int, slack);
    QFETCH(bool, cut);
    QWidget parent;
    auto* field = new ValueField(&parent);
    const int needed = int(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(text)));
    field->resize(needed + slack, field->sizeHint().height());
    parent.resize(needed + 100, 40);
    parent.show();
    field->UpdateText(text);

    QCOMPARE(field->text(), text);
    QCOMPARE(field->FullText(), text);
    QCOMPARE(field->IsElided(), cut);
    if (cut) {
        QVERIFY2(field->ShownText().endsWith(QChar(0x2026)), qPrintable(field->ShownText()));
        QVERIFY(field->fontMetrics().horizontalAdvance(field->ShownText()) <= field->width());
        QCOMPARE(field->toolTip(), text);
    } else {
        QCOMPARE(field->ShownText(), text);
        QVERIFY(field->toolTip().isEmpty());
    }
    // Widening the field shows it whole and takes the tooltip away.
    field->resize(needed + 20, field->height());
    QVERIFY(!field->IsElided());
    QVERIFY(field->toolTip().isEmpty());
}

void WidgetsTest::valueFieldComparesWholeTextsNotWhatIsShown() {
    ValueField field;
    field.resize(field.fontMetrics().horizontalAdvance(QStringLiteral("-12345")), 20);
    field.UpdateText(QStringLiteral("-1234567890123456"));
    field.UpdateText(QStringLiteral("-1234567890123456"));
    QVERIFY(!field.changed());
    // Differs only past the cut: the same on screen, but a change all the same.
    field.UpdateText(QStringLiteral("-1234567890123457"));
    QVERIFY(field.IsElided());
    QVERIFY(field.changed());
    QCOMPARE(field.TextColour(), QColor(255, 63, 63));
    QCOMPARE(field.toolTip(), QStringLiteral("-1234567890123457"));
}

void WidgetsTest::dialogUnitsFromTheFontsAverageCharacter() {
    // The classic base of 6 by 13 pixels: 802 by 335 units are 1203 by 544 pixels.
    const lumetra::ui::DialogUnits classic(6.0, 13.0);
    QCOMPARE(classic.Size(802, 335), QSize(1203, 544));
    QCOMPARE(classic.Rect({6, 6, 150, 90}), QRect(9, 10, 225, 146));
    // Rectangles that meet in units meet in pixels, however the edges round.
    const lumetra::ui::DialogUnits odd(6.37, 14.2);
    const QRect a = odd.Rect({6, 270, 67, 11}), b = odd.Rect({73, 281, 80, 13});
    QCOMPARE(a.right() + 1, b.left());
    QCOMPARE(a.bottom() + 1, b.top());

    // From a font: a quarter of the letters' average width, an eighth of the line height.
    QFont font = QApplication::font();
    const lumetra::ui::DialogUnits du(font);
    const QFontMetricsF m(font);
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c) letters += QLatin1Char(c);
    for (char c = 'a'; c <= 'z'; ++c) letters += QLatin1Char(c);
    QCOMPARE(du.X(400), qRound(m.horizontalAdvance(letters) / 52 * 100));
    QCOMPARE(du.Y(800), qRound(m.height() * 100));
    // A larger font gives a larger window.
    font.setPointSizeF(font.pointSizeF() * 2);
    QVERIFY(lumetra::ui::DialogUnits(font).X(802) > du.X(802));
}

void WidgetsTest::dialogFontShrinksOnlyUntilTheWindowFits_data() {
    QTest::addColumn<QSize>("room");
    const QSize natural = lumetra::ui::DialogUnits(QApplication::font()).Size(802, 335);
    QTest::newRow("room enough") << natural + QSize(10, 30);
    QTest::newRow("three quarters") << natural * 3 / 4;
    QTest::newRow("1366 by 768") << QSize(1366, 768);
    QTest::newRow("a phone") << QSize(320, 200);
}

void WidgetsTest::dialogFontShrinksOnlyUntilTheWindowFits() {
    QFETCH(QSize, room);
    QFont font = QApplication::font();
    if (font.pointSizeF() <= 0) font.setPointSizeF(9);
    const QSize du(802, 335), extra(10, 30);
    const QFont fitted = lumetra::ui::FitDialogFont(font, du, extra, room);
    QCOMPARE(fitted.family(), font.family());
    const QSize size = lumetra::ui::DialogUnits(fitted).Size(802, 335) + extra;
    const bool fits = size.width() <= room.width() && size.height() <= room.height();
    if (lumetra::ui::DialogUnits(font).Size(802, 335) + extra == size) {
        // Unchanged: it fitted already, or could not be made smaller.
        QVERIFY(fits || font.pointSizeF() <= lumetra::ui::kMinDialogPointSize);
    } else {
        QVERIFY(fitted.pointSizeF() < font.pointSizeF());
        // Either it fits, or it is as small as it goes.
        QVERIFY(fits || fitted.pointSizeF() == lumetra::ui::kMinDialogPointSize);
        // Half a point larger would not have fitted.
        QFont larger = fitted;
        larger.setPointSizeF(fitted.pointSizeF() + 0.5);
        const QSize l = lumetra::ui::DialogUnits(larger).Size(802, 335) + extra;
        QVERIFY(!fits || l.width() > room.width() || l.height() > room.height());
    }
}

void WidgetsTest::autoOkCountsDownAndClosesItself() {
    ManualTimerHost* timers = nullptr;
    SelfClosingBox box(nullptr, [&timers] {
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
    SelfClosingBox box(nullptr, [&timers] {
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
    PropertyGrid grid;
    grid.Build(false);
    QCOMPARE(grid.topLevelItemCount(), int(std::size(kShownSections)));
    int values = 0;
    for (int i = 0; i < grid.topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = grid.topLevelItem(i);
        QCOMPARE(g->text(0), QString::fromLatin1(kShownSections[i].title));
        QCOMPARE(g->childCount(), kShownSections[i].Rows());
        // A value row: the value fields are numbered from the grandmaster's identity up.
        QVERIFY(g->child(0)->data(0, PropertyGrid::kUserDataRole).toInt() >= ValueId(GroupId::Grandmaster, "identity"));
        for (int c = 0; c < g->childCount(); ++c) QCOMPARE(g->child(c)->text(1), QStringLiteral(" "));
        values += g->childCount();
    }
    QCOMPARE(values, ShownValueRows());
    QCOMPARE(grid.CreatedRows().size(), std::size(kShownSections) + std::size_t(values));
    QCOMPARE(grid.FindItemByData(ValueId(GroupId::Ethernet, "gateway"))->text(0), QStringLiteral("Default Gateway,"));
    QCOMPARE(grid.FindItemByData(ValueId(GroupId::PortSettings, "log_pdelay_req_interval"))->text(0),
             QStringLiteral("Log Peer Delay Request Interval,"));
    QCOMPARE(grid.FindItemByData(ValueId(GroupId::PortSettings, "announce_receipt_timeout"))->text(0),
             QStringLiteral("Ann Rcpt Timeout"));

    const int mac = ValueId(GroupId::Ethernet, "mac_address");
    grid.SetValueFor(mac, QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(grid.FindItemByData(mac)->text(1), QStringLiteral("00:11:22:33:44:55"));
}

void WidgetsTest::gridSerialModeHeadsEachGroupWithRefresh() {
    PropertyGrid grid;
    grid.Build(true);
    QCOMPARE(grid.topLevelItemCount(), int(std::size(kShownSections)));
    for (int i = 0; i < grid.topLevelItemCount(); ++i) {
        QTreeWidgetItem* first = grid.topLevelItem(i)->child(0);
        QCOMPARE(first->text(0), QStringLiteral("Refresh"));
        QCOMPARE(first->text(1), QStringLiteral("DoubleClick To Refresh"));
        QCOMPARE(first->data(0, PropertyGrid::kUserDataRole).toInt(), 127);
    }
    // A group row and its "Refresh" row per section, and the values.
    QCOMPARE(grid.CreatedRows().size(), 2 * std::size(kShownSections) + std::size_t(ShownValueRows()));
    // Refresh rows carry user data 127, which no value field has.
    QCOMPARE(grid.FindItemByData(ValueId(GroupId::Grandmaster, "identity"))->text(0), QStringLiteral("Identity"));
}

void WidgetsTest::gridMirrorsEveryFieldOfTheGroupDescriptionOnce() {
    // The grid's sections are built from the group description: every field of it has exactly
    // one row, under its own name, whether it is a setting or a current value.
    std::map<int, int> rows;
    std::map<int, std::string> names;
    for (const lumetra::ui::PropertyRow& row : lumetra::ui::PropertyRowTable()) {
        if (row.kind != lumetra::ui::kRowItem) continue;
        ++rows[row.controlId];
        names[row.controlId] = row.text;
    }
    std::size_t fields = 0;
    for (const lumetra::GroupInfo& g : lumetra::AllGroups()) {
        for (const lumetra::FieldInfo& f : g.fields) {
            ++fields;
            QVERIFY2(rows[f.controlId] == 1, f.key);
            QCOMPARE(names[f.controlId], std::string(f.gridName));
        }
    }
    QCOMPARE(rows.size(), fields);
}

void WidgetsTest::gridHasNoRowsForHiddenGroups() {
    PropertyGrid grid;
    grid.Build(false);
    QStringList before;
    for (QTreeWidgetItem* r : AllRows(grid)) before << r->text(0) + "=" + r->text(1);
    for (int id : {main_controls::kClockRunningValue, main_controls::kExternalClockValue,
                   main_controls::kPpsRisingEdgeValue, main_controls::kPpsEnableValue, main_controls::kTodEnableValue,
                   main_controls::kTodTimescaleValue}) {
        QVERIFY(grid.FindItemByData(id) == nullptr);
        grid.SetValueFor(id, QStringLiteral("Yes"));
    }
    QStringList after;
    for (QTreeWidgetItem* r : AllRows(grid)) after << r->text(0) + "=" + r->text(1);
    QCOMPARE(after, before);
    QVERIFY(grid.FindItemByData(4242) == nullptr);
}

void WidgetsTest::namedValueFieldsAreTheDescribedOnes() {
    // The main window names the value fields of the rows it shows or hides on their own; the
    // description numbers them. A field renumbered on one side only fails here.
    struct Named {
        int id;
        GroupId group;
        const char* key;
    };
    const Named named[] = {
        {main_controls::kClockRunningValue, GroupId::ClockSettings, "clock_running"},
        {main_controls::kExternalClockValue, GroupId::ClockSettings, "external_clock"},
        {main_controls::kPpsRisingEdgeValue, GroupId::Pps, "pps_rising_edge"},
        {main_controls::kPpsEnableValue, GroupId::Pps, "pps_enable"},
        {main_controls::kTodEnableValue, GroupId::Tod, "tod_enable"},
        {main_controls::kTodTimescaleValue, GroupId::Tod, "tod_timescale"},
    };
    for (const Named& n : named) {
        const int described = ValueId(n.group, n.key);
        QVERIFY2(n.id == described, qPrintable(QStringLiteral("%1.%2: named %3, described %4")
                                                   .arg(QLatin1String(lumetra::Group(n.group).key),
                                                        QLatin1String(n.key))
                                                   .arg(n.id)
                                                   .arg(described)));
    }
}

void WidgetsTest::gridOnlyRefreshRowsCanBeEdited() {
    PropertyGrid grid;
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
    QTreeWidgetItem* value = grid.FindItemByData(ValueId(GroupId::Grandmaster, "clock_class"));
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
    PropertyGrid grid;
    grid.Build(false, kTable);
    QCOMPARE(grid.topLevelItemCount(), 1);
    QTreeWidgetItem* mode = grid.FindItemByData(2001);
    QCOMPARE(mode->data(1, PropertyGrid::kOptionsRole).toStringList(),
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

void WidgetsTest::gridNamesWholeWhereThereIsRoomAndColumnsResizable() {
    // Wide enough: every name whole ("Observed OSLV" and "Observed CPCR" told apart), with room
    // left for values. Narrow: the names give way, but not below the initial width.
    for (const int width : {400, 150}) {
        PropertyGrid grid;
        grid.resize(width, 500);
        grid.Build(false);
        if (width == 400) {
            // A value row's name starts two indentations in (the group's branch, its own).
            for (QTreeWidgetItem* row : grid.CreatedRows()) {
                if (row->parent() == nullptr) continue;
                const int needs = 2 * grid.indentation() + grid.fontMetrics().horizontalAdvance(row->text(0));
                QVERIFY2(grid.columnWidth(0) >= needs, qPrintable(row->text(0)));
            }
            QVERIFY(grid.columnWidth(0) < width - 40);
        } else {
            QCOMPARE(grid.columnWidth(0), PropertyGrid::kNameColumnWidth);
        }
        QCOMPARE(grid.header()->sectionResizeMode(0), QHeaderView::Interactive);
    }
}

void WidgetsTest::gridSplitFavoursValuesAndIsRemembered() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QStringLiteral("Lumetra"), QStringLiteral("lumetra")).remove(QLatin1String(PropertyGrid::kSplitKey));
    const QString identity = QStringLiteral("00:1b:c5:ff:fe:00:12:34");
    const int identityId = ValueId(GroupId::Grandmaster, "identity");
    // The grid as the window has it, and one with room for names and values both.
    for (const int width : {220, 520}) {
        PropertyGrid grid;
        grid.resize(width, 400);
        grid.Build(false);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.SetValueFor(identityId, identity);
        QTreeWidgetItem* row = grid.FindItemByData(identityId);
        const int valueRoom = grid.columnWidth(1);
        const bool whole = valueRoom >= grid.fontMetrics().horizontalAdvance(identity) && row->text(1) == identity;
        if (width == 520) {
            QVERIFY2(whole, qPrintable(QString::number(valueRoom)));
            // ... and the names whole as well.
            for (QTreeWidgetItem* r : grid.CreatedRows())
                if (r->parent())
                    QVERIFY2(grid.columnWidth(0) >= 2 * grid.indentation() + grid.fontMetrics().horizontalAdvance(r->text(0)),
                             qPrintable(r->text(0)));
        } else {
            // No room for both: the names give way, not below their first width.
            QCOMPARE(grid.columnWidth(0), PropertyGrid::kNameColumnWidth);
        }
        QCOMPARE(grid.columnWidth(0) + grid.columnWidth(1), grid.viewport()->width());
    }

    // The user drags the split: the share is kept while the grid changes size, and the next
    // grid (the next start) opens with it.
    double share = 0;
    {
        PropertyGrid grid;
        grid.resize(400, 400);
        grid.Build(false);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.header()->resizeSection(0, 160);
        QCOMPARE(grid.columnWidth(0), 160);
        share = 160.0 / grid.viewport()->width();
        // Whole pixels of a share: a pixel either way.
        grid.resize(600, 400);
        QVERIFY2(std::abs(grid.columnWidth(0) - share * grid.viewport()->width()) <= 1.5,
                 qPrintable(QString::number(grid.columnWidth(0))));
    }
    QVERIFY2(std::abs(PropertyGrid::RememberedNameShare() - share) < 0.01,
             qPrintable(QString::number(PropertyGrid::RememberedNameShare())));
    PropertyGrid next;
    next.resize(400, 400);
    next.Build(false);
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QVERIFY2(std::abs(next.columnWidth(0) - 160) <= 1, qPrintable(QString::number(next.columnWidth(0))));
    QSettings(QStringLiteral("Lumetra"), QStringLiteral("lumetra")).remove(QLatin1String(PropertyGrid::kSplitKey));
}

void WidgetsTest::valueFieldTellsScreenReadersItsValue() {
    // The name says what the value is; the description is the value, and whether it is current.
    // (Offscreen, Qt 6.4 keeps assistive technology inactive whatever QAccessible::setActive
    // says, so the change events the field sends cannot be watched here.)
    ValueField field;
    field.setAccessibleName(QStringLiteral("Clock Class (Clock Quality)"));
    field.show();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&field);
    QVERIFY(a);
    struct Step {
        const char* text;  // null: the value goes stale instead
        const char* description;
    } steps[] = {
        {nullptr, "-"},  // as built
        {"248", "248"},
        {nullptr, "248 (not current, last read at 12:00:01; not read since: no reply)"},
        {"6", "6"},
    };
    bool first = true;
    for (const Step& step : steps) {
        if (step.text)
            field.UpdateText(QString::fromLatin1(step.text));
        else if (!first)
            field.SetStale(true, QStringLiteral("last read at 12:00:01\nnot read since: no reply"));
        first = false;
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Clock Class (Clock Quality)"));
        QCOMPARE(a->text(QAccessible::Description), QString::fromLatin1(step.description));
    }
}

void WidgetsTest::refreshPictureIsAButtonThatCanBePressed() {
    lumetra::ui::RefreshPicture picture;
    picture.setAccessibleName(QStringLiteral("Refresh Unit Information"));
    picture.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picture));
    QSignalSpy clicks(&picture, &lumetra::ui::RefreshPicture::clicked);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&picture);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::Button);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Refresh Unit Information"));
    QAccessibleActionInterface* actions = a->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Pressed as a button is: it shows the press for a moment, then clicks.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(clicks.wait(5000));
    QCOMPARE(clicks.count(), 1);
    // The keyboard and the mouse as before.
    picture.setFocus();
    QTest::keyClick(&picture, Qt::Key_Space);
    QTest::keyClick(&picture, Qt::Key_Return);
    QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(clicks.count(), 4);
}

QTEST_MAIN(WidgetsTest)
void WidgetsTest::noticesShowTheirTextAsItIs() {
    // A file name or a module text with markup in it is shown as typed, never as rich text.
    const QString text = QStringLiteral("Cannot read <b>image</b>.bin: <not a file>");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // The box runs its own loop: look at it from there, then close it.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            shown = box->text();
            format = box->textFormat();
            box->accept();
        }
    });
    look.start(0);
    lumetra::ui::MessageBoxNotifier().Notify(text.toStdString(), lumetra::NoticeIcon::Error);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
}

#include "widgets_test.moc"
