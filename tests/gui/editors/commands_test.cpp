// SPDX-License-Identifier: MIT
// The main window's commands end to end against horix-sim, in board and in serial mode.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <set>
#include <optional>
#include <chrono>

#include "address_edit.h"
#include "commands_harness.h"
#include "control_ids.h"
#include "field_ids.h"
#include "self_closing_box.h"
#include "module_connection.h"
#include "modify_commands.h"
#include "settings_editor.h"

using lumetra::GroupId;
using lumetra::NoticeIcon;
using lumetra::test::CommandsHarness;
using lumetra::test::DescribedField;
using lumetra::test::EditorId;
using lumetra::test::Flip;
using lumetra::test::ValueId;
using lumetra::ui::SelfClosingBox;
using lumetra::ui::SettingsEditor;
using namespace std::chrono_literals;
namespace controls = lumetra::ui::main_controls;

namespace {

using Slots = std::vector<std::string>;

struct Change {
    const char* key;    // the field, set in the editor and shown in the main window
    const char* value;  // what the user sets ("~" flips Yes/No)
    const char* shown;  // what the field shows afterwards ("~": the old value flipped)
};

struct ModifyCase {
    int command;
    const char* editor;
    GroupId group;
    std::vector<Change> changes;
};

// One change per editable value kind of every editor; hidden buttons included.
const ModifyCase kModifyCases[] = {
    {controls::kModifyEthernet, "EthernetEditor", GroupId::Ethernet,
     {{"dhcp_enabled", "~", "~"},
      {"ip_address", "10.1.2.3", "010.001.002.003"},
      {"netmask", "255.255.0.0", "255.255.000.000"},
      {"gateway", "10.1.0.1", "010.001.000.001"}}},
    {controls::kModifyUnit, "UnitEditor", GroupId::Unit,
     {{"one_step_mode", "~", "~"}, {"domain_number", "5", "5"}, {"priority1", "77", "77"}}},
    {controls::kModifyClockSettings, "ClockSettingsEditor", GroupId::ClockSettings,
     {{"clock_running", "~", "~"}, {"external_clock", "~", "~"}}},
    {controls::kModifyPortSettings, "PortSettingsEditor", GroupId::PortSettings,
     {{"announce_receipt_timeout", "4", "4"}, {"log_sync_interval", "-2", "-2"}, {"delay_mechanism", "P2P", "P2P"}}},
    {controls::kModifyPpsRisingEdge, "PpsRisingEdgeEditor", GroupId::Pps, {{"pps_rising_edge", "~", "~"}}},
    {controls::kModifyPpsEnable, "PpsEnableEditor", GroupId::Pps, {{"pps_enable", "~", "~"}}},
    {controls::kModifyTod, "TodOutputEditor", GroupId::Tod,
     {{"tod_enable", "~", "~"}, {"tod_timescale", "TAI", "TAI"}}},
    {controls::kModifyUserDescription, "UserDescriptionEditor", GroupId::ModuleInfo,
     {{"name", "Lab rack 4", "Lab rack 4"}, {"location", "Row 3", "Row 3"}}},
    {controls::kModifyPortState, "PortStateEditor", GroupId::PortState, {{"enable", "~", "~"}}},
    {controls::kModifyMac, "MacAddressEditor", GroupId::Ethernet,
     {{"mac_address", "00:1b:c5:00:12:34", "00:1b:c5:00:12:34"}}},
};

// The ten modify commands, the message a failed read shows and a field refreshed afterwards.
struct ReadFailureCase {
    int command;
    GroupId group;
    const char* field;
    const char* message;
};

const ReadFailureCase kReadFailureCases[] = {
    {controls::kModifyEthernet, GroupId::Ethernet, "ip_address", "Impossible to retrieve current configuration"},
    {controls::kModifyUnit, GroupId::Unit, "identity", "Impossible to retrieve current configuration"},
    {controls::kModifyClockSettings, GroupId::ClockSettings, "clock_running",
     "Impossible to retrieve current configuration"},
    {controls::kModifyPortSettings, GroupId::PortSettings, "port_number",
     "Impossible to retrieve current configuration"},
    {controls::kModifyPpsRisingEdge, GroupId::Pps, "pps_rising_edge", "Impossible to retrieve current configuration"},
    {controls::kModifyPpsEnable, GroupId::Pps, "pps_enable", "Impossible to retrieve current configuration"},
    {controls::kModifyTod, GroupId::Tod, "tod_enable", "Impossible to retrieve current configuration"},
    {controls::kModifyUserDescription, GroupId::ModuleInfo, "name", "Impossible to retrieve current data"},
    {controls::kModifyPortState, GroupId::PortState, "number", "Impossible to retrieve current configuration"},
    {controls::kModifyMac, GroupId::Ethernet, "mac_address", "Impossible to retrieve current configuration"},
};

// Every shown control of the editor empty (no option selected, no number in an address) and
// marked "not read", the password excepted; "" when so, else the first control that is not.
std::string ShownEmptyAndMarked(const SettingsEditor& e) {
    const auto& form = e.Form().fields;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const lumetra::ui::EditorSlot& slot = form[i];
        if (slot.kind == lumetra::ui::SlotKind::NotShown) continue;
        QWidget* w = e.ControlById(slot.controlId);
        const std::string name = slot.label;
        bool empty = false;
        if (auto* combo = qobject_cast<QComboBox*>(w))
            empty = combo->currentIndex() == -1 && combo->currentText().isEmpty();
        else if (auto* address = qobject_cast<lumetra::ui::AddressEdit*>(w))
            empty = address->Part(0)->text().isEmpty() && address->Part(1)->text().isEmpty() &&
                    address->Part(2)->text().isEmpty() && address->Part(3)->text().isEmpty();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            empty = edit->text().isEmpty();
        if (!empty) return name + " shows a value";
        if (slot.kind == lumetra::ui::SlotKind::Password) continue;
        if (e.NoteOf(static_cast<int>(i))->text() != QStringLiteral("not read")) return name + " is not marked";
    }
    return "";
}

std::string Notices(const lumetra::RecordingNotifier& n) {
    std::string all;
    for (const auto& x : n.notices)
        all += x.text + (x.icon == NoticeIcon::Error ? " [error]" : "") + "; ";
    return all;
}

// One error notice: the command's own `text`, then after a blank line the reason in words that
// contain `reason`.
bool OnlyError(const lumetra::RecordingNotifier& n, const std::string& text, const std::string& reason = "") {
    if (n.notices.size() != 1 || n.notices[0].icon != NoticeIcon::Error) return false;
    const std::string& shown = n.notices[0].text;
    const std::string head = text + "\n\n";
    return shown.size() > head.size() && shown.compare(0, head.size(), head) == 0 &&
           shown.find(reason, head.size()) != std::string::npos;
}

// One error box, its text beginning with `start` (a fixed text and the reason after it).
bool ErrorStartsWith(const lumetra::RecordingNotifier& n, const std::string& start) {
    return n.notices.size() == 1 && n.notices[0].text.rfind(start, 0) == 0 && n.notices[0].icon == NoticeIcon::Error;
}

// A question asked before a command, as the user saw it.
struct Asked {
    QString title, text, action;
    bool cancelByDefault = false;
};

// Notes a question and gives `answer`; null when `d` is not a question.
std::optional<int> Question(QDialog& d, std::vector<Asked>& asked, QMessageBox::StandardButton answer) {
    auto* box = qobject_cast<QMessageBox*>(&d);
    if (!box) return std::nullopt;
    asked.push_back({box->windowTitle(), box->text(), box->button(QMessageBox::Yes)->text(),
                     box->defaultButton() == box->button(QMessageBox::Cancel)});
    return static_cast<int>(answer);
}

// The user says yes to every question, presses OK on every self-closing box and notes its
// text and the time it came.
struct BoxWatcher {
    std::vector<QString> messages;
    std::vector<lumetra::Clock::Ms> at;
    std::vector<Asked> asked;
    int operator()(CommandsHarness& h, QDialog& d) {
        if (auto answer = Question(d, asked, QMessageBox::Yes)) return *answer;
        if (auto* box = qobject_cast<SelfClosingBox*>(&d)) {
            messages.push_back(box->Message());
            at.push_back(h.clock.Elapsed());
        }
        return QDialog::Accepted;
    }
};

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void settingsMenuOpensEveryEditorOnTheModulesValues_data();
    void settingsMenuOpensEveryEditorOnTheModulesValues();
    void modifyFlowsReachTheModule_data();
    void modifyFlowsReachTheModule();
    void cancelWritesNothingButWaitsAndRefreshes_data();
    void cancelWritesNothingButWaitsAndRefreshes();
    void failedReadOpensTheEditorWithNothingMadeUp_data();
    void failedReadOpensTheEditorWithNothingMadeUp();
    void failedReadWritesOnlyWhatTheUserEntered_data();
    void failedReadWritesOnlyWhatTheUserEntered();
    void failedWriteIsReported();
    void refusedValueKeepsTheEditorAndTheEdits();
    void serialNameWithASeparatorSaysWhy();
    void macChangeNeedsTheModulesPassword();
    void destructiveCommandsSendNothingUnlessConfirmed_data();
    void destructiveCommandsSendNothingUnlessConfirmed();
    void resetsConfirmWithoutWaiting_data();
    void resetsConfirmWithoutWaiting();
    void boardRefusalsShowTheirMessages();
    void serialCommandsUnansweredAreErrors();
    void serialCommandsOnAClosedPortAreReportedNotConfirmed();
    void saveToRomConfirmsAfterItsWait_data();
    void saveToRomConfirmsAfterItsWait();
    void reinitConfirmsAtOnce_data();
    void reinitConfirmsAtOnce();
    void portStateAckOnlyInSerialMode_data();
    void portStateAckOnlyInSerialMode();
};

static void ModeRows() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("board") << false;
    QTest::newRow("serial") << true;
}

void CommandsTest::settingsMenuOpensEveryEditorOnTheModulesValues_data() { ModeRows(); }

void CommandsTest::settingsMenuOpensEveryEditorOnTheModulesValues() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    // Each entry opens its editor on what the module holds, also those of the groups the
    // window does not show; every editor has an entry.
    std::set<std::string> opened;
    std::vector<std::string> shown;
    const lumetra::ui::EditorForm* form = nullptr;
    h.user = [&](QDialog& d) {
        auto& e = static_cast<SettingsEditor&>(d);
        shown = e.Slots();
        form = &e.Form();
        return static_cast<int>(QDialog::Rejected);
    };
    for (QAction* a : h.window->SettingsMenu()->actions()) {
        if (a->isSeparator()) continue;
        const QByteArray what = a->text().toUtf8();
        h.runs.clear();
        form = nullptr;
        a->trigger();
        QVERIFY(h.window->Worker().Settle());
        QCOMPARE(h.runs.size(), std::size_t{1});
        QVERIFY(form);
        QVERIFY2(opened.insert(h.runs[0]).second, what);
        QVERIFY2(h.notices.notices.empty(), (what + ": " + Notices(h.notices).c_str()).constData());
        for (std::size_t i = 0; i < form->fields.size(); ++i) {
            const lumetra::ui::EditorSlot& slot = form->fields[i];
            // Addresses are shown without their leading zeros; the password is never read; a
            // port state not shown moves on its own.
            if (!slot.field || slot.kind == lumetra::ui::SlotKind::Address ||
                slot.kind == lumetra::ui::SlotKind::NotShown)
                continue;
            QVERIFY2(shown[i] == h.Observed(slot.field->controlId), what + " " + slot.field->key);
        }
    }
    std::set<std::string> editors;
    for (const lumetra::ui::ModifyCommand& c : lumetra::ui::ModifyCommands()) editors.insert(c.form->className);
    QCOMPARE(opened, editors);

    // Its shortcut opens an editor as the entry does.
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    h.runs.clear();
    QAction* clock = nullptr;
    for (QAction* a : h.window->SettingsMenu()->actions())
        if (a->text().contains(QStringLiteral("Clock Settings"))) clock = a;
    QVERIFY(clock);
    QTest::keySequence(h.window.get(), clock->shortcut());
    QVERIFY(h.window->Worker().Settle());
    QCOMPARE(h.runs, std::vector<std::string>{"ClockSettingsEditor"});
}

void CommandsTest::modifyFlowsReachTheModule_data() { ModeRows(); }

void CommandsTest::modifyFlowsReachTheModule() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    for (const ModifyCase& c : kModifyCases) {
        const QByteArray what(c.editor);
        // What each changed field shows afterwards, the flips worked out from the module.
        std::vector<std::string> expected;
        for (const Change& ch : c.changes) {
            const int field = ValueId(c.group, ch.key);
            expected.push_back(std::string(ch.shown) == "~" ? Flip(h.Observed(field)) : ch.shown);
        }

        h.runs.clear();
        h.user = [&c](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            for (const Change& ch : c.changes)
                lumetra::test::SetControl(e, EditorId(c.group, ch.key), QString::fromLatin1(ch.value));
            return static_cast<int>(QDialog::Accepted);
        };
        const auto before = h.clock.Elapsed();
        QVERIFY2(h.Click(c.command), what);
        QCOMPARE(h.runs, std::vector<std::string>{c.editor});
        QVERIFY2(h.notices.notices.empty(), (what + ": " + Notices(h.notices).c_str()).constData());
        // The unit write waits 500 ms between its two board calls; every flow waits 2000 ms.
        const auto waited = h.clock.Elapsed() - before;
        QCOMPARE(waited, (c.command == controls::kModifyUnit && !serial) ? 2500ms : 2000ms);
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            const int field = ValueId(c.group, c.changes[i].key);
            QCOMPARE(h.Text(field), QString::fromStdString(expected[i]));
            QCOMPARE(h.Observed(field), expected[i]);
        }
    }
}

void CommandsTest::cancelWritesNothingButWaitsAndRefreshes_data() { ModeRows(); }

void CommandsTest::cancelWritesNothingButWaitsAndRefreshes() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    const int priority1 = ValueId(GroupId::Unit, "priority1");
    const std::string priority = h.Observed(priority1);
    QCOMPARE(h.Text(priority1), QStringLiteral("-"));
    h.user = [](QDialog& d) {
        lumetra::test::SetControl(static_cast<SettingsEditor&>(d), EditorId(GroupId::Unit, "priority1"),
                                  QStringLiteral("201"));
        return static_cast<int>(QDialog::Rejected);
    };
    // The group is read only after the wait.
    std::vector<QString> shownDuringWait;
    h.clock.onSleep = [&h, &shownDuringWait, priority1](lumetra::Clock::Ms) {
        shownDuringWait.push_back(h.Text(priority1));
    };
    QVERIFY(h.Click(controls::kModifyUnit));
    QCOMPARE(shownDuringWait, std::vector<QString>{QStringLiteral("-")});
    QCOMPARE(h.clock.Elapsed(), 2000ms);
    QCOMPARE(h.Text(priority1), QString::fromStdString(priority));
    QCOMPARE(h.Observed(priority1), priority);
    QVERIFY(h.notices.notices.empty());
}

// Silences the module as the test's mode allows: the serial module says nothing, the board
// fails every call. `on` false lets it answer again.
static bool Silence(CommandsHarness& h, bool serial, bool on) {
    if (serial) {
        h.channelClock.answerSlice = 30ms;
        return h.Ctl({"fault", on ? "silent=on" : "silent=off"});
    }
    return h.Ctl({"fault", on ? "fail=100" : "fail=0"});
}

void CommandsTest::failedReadOpensTheEditorWithNothingMadeUp_data() { ModeRows(); }

void CommandsTest::failedReadOpensTheEditorWithNothingMadeUp() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    QVERIFY(Silence(h, serial, true));
    for (const ReadFailureCase& c : kReadFailureCases) {
        const QByteArray what = QByteArray(Group(c.group).key) + "." + c.field;
        h.notices.notices.clear();
        Slots opened;
        std::string shown = "not run";
        bool okRefused = false;
        int runs = 0;
        h.user = [&](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            if (++runs > 1) return static_cast<int>(QDialog::Rejected);
            opened = e.Slots();
            shown = ShownEmptyAndMarked(e);
            // OK (Enter) with nothing entered: the editor stays, naming the first empty field.
            QTest::keyClick(&e, Qt::Key_Return);
            okRefused = e.isVisible() && e.result() != QDialog::Accepted &&
                        e.RefusalText().contains(QStringLiteral("was not read from the module"));
            return static_cast<int>(QDialog::Rejected);
        };
        QVERIFY2(h.Click(c.command), what);
        QCOMPARE(runs, 1);
        QVERIFY2(OnlyError(h.notices, c.message), (what + ": " + Notices(h.notices).c_str()).constData());
        QVERIFY2(std::all_of(opened.begin(), opened.end(), [](const std::string& t) { return t.empty(); }), what);
        QVERIFY2(shown.empty(), (what + ": " + shown.c_str()).constData());
        QVERIFY2(okRefused, what);
        // The refresh after the wait fails as well.
        QCOMPARE(h.Text(ValueId(c.group, c.field)), QStringLiteral("ERR"));
    }
}

void CommandsTest::failedReadWritesOnlyWhatTheUserEntered_data() { ModeRows(); }

void CommandsTest::failedReadWritesOnlyWhatTheUserEntered() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    struct Entry {
        const char* key;
        const char* typed;  // what the user gives
        const char* shown;  // what the module shows afterwards
    };
    struct Case {
        int command;
        GroupId group;
        std::vector<Entry> entries;  // every field the editor writes
    };
    const Case cases[] = {
        {controls::kModifyPortSettings, GroupId::PortSettings,
         {{"port_number", "3", "3"},
          {"announce_receipt_timeout", "4", "4"},
          {"log_announce_interval", "2", "2"},
          {"log_sync_interval", "-2", "-2"},
          {"log_delay_req_interval", "1", "1"},
          {"log_pdelay_req_interval", "-1", "-1"},
          {"delay_mechanism", "P2P", "P2P"}}},
        {controls::kModifyUnit, GroupId::Unit,
         {{"identity", "00:1b:c5:ff:fe:00:00:42", "00:1b:c5:ff:fe:00:00:42"},
          {"one_step_mode", "Yes", "Yes"},
          {"slave_only", "No", "No"},
          {"unicast", "Yes", "Yes"},
          {"domain_number", "7", "7"},
          {"priority1", "101", "101"},
          {"priority2", "102", "102"}}},
        {controls::kModifyEthernet, GroupId::Ethernet,
         {{"dhcp_enabled", "No", "No"},
          {"ip_address", "10.1.2.3", "010.001.002.003"},
          {"netmask", "255.255.0.0", "255.255.000.000"},
          {"gateway", "10.1.0.1", "010.001.000.001"}}},
    };
    for (const Case& c : cases) {
        const QByteArray what(Group(c.group).key);
        std::vector<std::string> before;
        for (const Entry& en : c.entries) before.push_back(h.Observed(ValueId(c.group, en.key)));
        const auto unchanged = [&] {
            for (std::size_t i = 0; i < c.entries.size(); ++i)
                if (h.Observed(ValueId(c.group, c.entries[i].key)) != before[i]) return false;
            return true;
        };
        QVERIFY(Silence(h, serial, true));
        h.notices.notices.clear();
        int runs = 0;
        std::vector<QString> refusals;
        bool keptUnchanged = true;
        h.user = [&](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            ++runs;
            if (runs == 1) {
                // The module answers again while the user looks at the empty editor, who
                // presses OK on it as a runner that closes it anyway would.
                Silence(h, serial, false);
                return static_cast<int>(QDialog::Accepted);
            }
            refusals.push_back(e.RefusalText());
            keptUnchanged = keptUnchanged && unchanged();
            if (runs == 2) {
                // Everything but the last field.
                for (std::size_t i = 0; i + 1 < c.entries.size(); ++i)
                    lumetra::test::SetControl(e, EditorId(c.group, c.entries[i].key),
                                              QString::fromLatin1(c.entries[i].typed));
                return static_cast<int>(QDialog::Accepted);
            }
            if (runs == 3) {
                const Entry& last = c.entries.back();
                lumetra::test::SetControl(e, EditorId(c.group, last.key), QString::fromLatin1(last.typed));
                return static_cast<int>(QDialog::Accepted);
            }
            return static_cast<int>(QDialog::Rejected);
        };
        QVERIFY2(h.Click(c.command), what);
        QCOMPARE(runs, 3);
        QVERIFY2(keptUnchanged, what);
        // Each refusal names the first field still empty: the first one, then the last one.
        const auto label = [&c](const Entry& en) {
            QString l = QString::fromLatin1(DescribedField(c.group, en.key).editor.label);
            return l.remove(QLatin1Char(':')).trimmed();
        };
        QCOMPARE(refusals.size(), std::size_t{2});
        QVERIFY2(refusals[0].startsWith(label(c.entries.front()) + QStringLiteral(" was not read")),
                 qPrintable(refusals[0]));
        QVERIFY2(refusals[1].startsWith(label(c.entries.back()) + QStringLiteral(" was not read")),
                 qPrintable(refusals[1]));
        // Only the failed read was told; what the user entered is what the module holds.
        QVERIFY2(OnlyError(h.notices, "Impossible to retrieve current configuration"), Notices(h.notices).c_str());
        for (const Entry& en : c.entries) QCOMPARE(h.Observed(ValueId(c.group, en.key)), std::string(en.shown));
    }
}

void CommandsTest::failedWriteIsReported() {
    CommandsHarness h(false);
    QVERIFY(h.ok);
    for (int command : {controls::kModifyPortSettings, controls::kModifyUserDescription, controls::kModifyEthernet}) {
        h.notices.notices.clear();
        int runs = 0;
        QString refusal;
        h.user = [&h, &runs, &refusal](QDialog& d) {
            if (++runs == 1) {
                // The board stops answering while the user is in the editor.
                h.Ctl({"fault", "fail=100"});
                return static_cast<int>(QDialog::Accepted);
            }
            // The editor is back on the user's values, saying why; the user gives up.
            refusal = static_cast<SettingsEditor&>(d).RefusalText();
            return static_cast<int>(QDialog::Rejected);
        };
        QVERIFY(h.Click(command));
        QCOMPARE(runs, 2);
        QVERIFY2(ErrorStartsWith(h.notices, "Impossible to put new configuration\n\nHORIX_PTR_set"),
                 Notices(h.notices).c_str());
        QVERIFY2(refusal.startsWith(QStringLiteral("HORIX_PTR_set")), qPrintable(refusal));
        QVERIFY(h.Ctl({"fault", "fail=0"}));
    }
    // After a failed write the flow still waited and refreshed (the board failing, so "ERR").
    QCOMPARE(h.clock.Elapsed(), 6000ms);
    QCOMPARE(h.Text(ValueId(GroupId::Ethernet, "ip_address")), QStringLiteral("ERR"));
}

void CommandsTest::refusedValueKeepsTheEditorAndTheEdits() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    const int identityField = ValueId(GroupId::Unit, "identity");
    const std::string identity = h.Observed(identityField);
    struct Case {
        int command;
        GroupId group;
        const char* key;  // the refused value
        const char* value;
        const char* reason;    // beside the field
        const char* otherKey;  // another field the user changed meanwhile
        const char* otherValue;
        const char* fixed;  // the value the user puts right
    };
    const Case cases[] = {
        {controls::kModifyUnit, GroupId::Unit, "priority1", "300", "must be 0..255", "domain_number", "9", "30"},
        {controls::kModifyUnit, GroupId::Unit, "identity", "not an identity",
         "must be eight hexadecimal bytes joined by colons", "priority2", "44", "00:1b:c5:ff:fe:00:00:07"},
        {controls::kModifyUnit, GroupId::Unit, "domain_number", "0x10", "is not a decimal number; it must be 0..255",
         "priority1", "61", "5"},
        {controls::kModifyPortSettings, GroupId::PortSettings, "log_sync_interval", "200", "must be -128..127",
         "announce_receipt_timeout", "5", "-1"},
    };
    for (const Case& c : cases) {
        const int control = EditorId(c.group, c.key);
        const int other = EditorId(c.group, c.otherKey);
        h.notices.notices.clear();
        int runs = 0;
        bool kept = false;
        h.user = [&](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            if (++runs == 1) {
                lumetra::test::SetControl(e, other, QString::fromLatin1(c.otherValue));
                lumetra::test::SetControl(e, control, QString::fromLatin1(c.value));
                return static_cast<int>(QDialog::Accepted);
            }
            // Open again: the reason beside the refused field, the focus on it, both edits kept.
            auto* refused = qobject_cast<QLineEdit*>(e.ControlById(control));
            auto* changed = qobject_cast<QLineEdit*>(e.ControlById(other));
            kept = e.RefusalText() == QString::fromLatin1(c.reason) && e.focusWidget() == refused &&
                   refused->text() == QString::fromLatin1(c.value) &&
                   changed->text() == QString::fromLatin1(c.otherValue);
            lumetra::test::SetControl(e, control, QString::fromLatin1(c.fixed));
            return static_cast<int>(QDialog::Accepted);
        };
        QVERIFY(h.Click(c.command));
        QCOMPARE(runs, 2);
        QVERIFY2(kept, c.value);
        // Nothing in a box: the editor said it.
        QVERIFY2(h.notices.notices.empty(), Notices(h.notices).c_str());
        QCOMPARE(h.Observed(ValueId(c.group, c.otherKey)), std::string(c.otherValue));
        QCOMPARE(h.Observed(ValueId(c.group, c.key)), std::string(c.fixed));
    }
    QVERIFY(h.Observed(identityField) != identity);
}

void CommandsTest::serialNameWithASeparatorSaysWhy() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    const int nameField = ValueId(GroupId::ModuleInfo, "name");
    const int nameSlot = EditorId(GroupId::ModuleInfo, "name");
    const std::string name = h.Observed(nameField);
    int runs = 0;
    QString refusal;
    h.user = [&](QDialog& d) {
        auto& e = static_cast<SettingsEditor&>(d);
        if (++runs == 1) {
            lumetra::test::SetControl(e, nameSlot, QStringLiteral("rack,4"));
            return static_cast<int>(QDialog::Accepted);
        }
        refusal = e.RefusalText();
        // Still the user's text, to be put right.
        if (qobject_cast<QLineEdit*>(e.ControlById(nameSlot))->text() != QStringLiteral("rack,4")) return 99;
        lumetra::test::SetControl(e, nameSlot, QStringLiteral("rack 4"));
        return static_cast<int>(QDialog::Accepted);
    };
    QVERIFY(h.Click(controls::kModifyUserDescription));
    QCOMPARE(runs, 2);
    QVERIFY2(ErrorStartsWith(h.notices, "Impossible to put new configuration\n\n"), Notices(h.notices).c_str());
    QVERIFY2(h.notices.notices[0].text.find("','") != std::string::npos, Notices(h.notices).c_str());
    QVERIFY2(refusal.contains(QStringLiteral("','")), qPrintable(refusal));
    QCOMPARE(h.Observed(nameField), std::string("rack 4"));
    QVERIFY(h.Observed(nameField) != name);
}

void CommandsTest::macChangeNeedsTheModulesPassword() {
    for (bool serial : {false, true}) {
        CommandsHarness h(serial, {}, "opensesame");
        QVERIFY(h.ok);
        const int macField = ValueId(GroupId::Ethernet, "mac_address");
        const int macSlot = EditorId(GroupId::Ethernet, "mac_address");
        const std::string mac = h.Observed(macField);
        int runs = 0;
        std::string macDuringRefusal;
        h.user = [&](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            if (++runs == 1) {
                lumetra::test::SetControl(e, macSlot, QStringLiteral("02:00:00:00:00:09"));
                lumetra::test::SetControl(e, lumetra::ui::editor_controls::kPassword, QStringLiteral("wrong"));
                return static_cast<int>(QDialog::Accepted);
            }
            // Refused (the board with an error, the serial module with NAK): the editor is back
            // with the address as typed; the right password goes.
            macDuringRefusal = qobject_cast<QLineEdit*>(e.ControlById(macSlot))->text().toStdString();
            lumetra::test::SetControl(e, lumetra::ui::editor_controls::kPassword, QStringLiteral("opensesame"));
            return static_cast<int>(QDialog::Accepted);
        };
        QVERIFY(h.Click(controls::kModifyMac));
        QCOMPARE(runs, 2);
        QVERIFY2(ErrorStartsWith(h.notices, "Impossible to put new configuration\n\n"), Notices(h.notices).c_str());
        if (serial)
            QVERIFY2(h.notices.notices[0].text.find("NAK") != std::string::npos, Notices(h.notices).c_str());
        QCOMPARE(macDuringRefusal, std::string("02:00:00:00:00:09"));
        QCOMPARE(h.Observed(macField), std::string("02:00:00:00:00:09"));
        QCOMPARE(h.Text(macField), QStringLiteral("02:00:00:00:00:09"));
        QVERIFY(mac != "02:00:00:00:00:09");
    }
}

void CommandsTest::destructiveCommandsSendNothingUnlessConfirmed_data() { ModeRows(); }

void CommandsTest::destructiveCommandsSendNothingUnlessConfirmed() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    const int resetCause = ValueId(GroupId::ModuleInfo, "reset_cause");
    const int portState = ValueId(GroupId::PortState, "state");
    QVERIFY(h.Ctl({"status", "0"}));
    const std::string cause = h.Observed(resetCause);
    QCOMPARE(h.Observed(portState), std::string("Slave"));
    // Cancel, and Escape or the close box (a plain rejection), for each command.
    for (int answer : {static_cast<int>(QMessageBox::Cancel), static_cast<int>(QDialog::Rejected)}) {
        for (int command : {controls::kResetCold, controls::kResetHot, controls::kResetFactory, controls::kReinit}) {
            h.runs.clear();
            h.user = [answer](QDialog& d) {
                return qobject_cast<QMessageBox*>(&d) ? answer : static_cast<int>(QDialog::Accepted);
            };
            QVERIFY(h.Click(command));
            // The question only: no confirmation, nothing told.
            QCOMPARE(h.runs, std::vector<std::string>{"QMessageBox"});
            QVERIFY2(h.notices.notices.empty(), Notices(h.notices).c_str());
        }
    }
    if (serial) h.window->RefreshPortState();  // a serial GET: the module has read every line before it
    QVERIFY(h.window->Worker().Settle());
    QCOMPARE(h.Observed(resetCause), cause);
    QCOMPARE(h.Observed(portState), std::string("Slave"));
    QCOMPARE(h.clock.Elapsed(), 0ms);
}

void CommandsTest::resetsConfirmWithoutWaiting_data() { ModeRows(); }

void CommandsTest::resetsConfirmWithoutWaiting() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    struct Case {
        int command;
        const char* confirmation;
        const char* cause;
        const char* title;    // of the question asked first
        const char* action;   // its button that goes on
        const char* says;     // part of what it says will happen
        bool cancelByDefault;
    };
    const Case cases[] = {
        {controls::kResetCold, "Cold Reset ...", "Power-on", "Reset PTP Cold", "Cold Reset", "as after power-on", false},
        {controls::kResetHot, "Hot Reset ...", "Software request", "Reset PTP Hot", "Hot Reset", "not saved to ROM",
         false},
        {controls::kResetFactory, "Factory Reset ...", "Software request", "Reset PTP Factory", "Factory Reset",
         "go back to the factory values", true}};
    const int resetCause = ValueId(GroupId::ModuleInfo, "reset_cause");
    for (const Case& c : cases) {
        QVERIFY(h.Ctl({"status", "0"}));
        BoxWatcher boxes;
        h.user = [&](QDialog& d) { return boxes(h, d); };
        QVERIFY(h.Click(c.command));
        QCOMPARE(boxes.asked.size(), std::size_t{1});
        QCOMPARE(boxes.asked[0].title, QString::fromLatin1(c.title));
        QCOMPARE(boxes.asked[0].action, QString::fromLatin1(c.action));
        QVERIFY2(boxes.asked[0].text.contains(QString::fromLatin1(c.says)), qPrintable(boxes.asked[0].text));
        QCOMPARE(boxes.asked[0].cancelByDefault, c.cancelByDefault);
        QCOMPARE(boxes.messages, std::vector<QString>{QString::fromLatin1(c.confirmation)});
        if (serial) h.window->RefreshPortState();  // a serial GET: answered after the reset
        QVERIFY(h.window->Worker().Settle());
        QCOMPARE(h.Observed(resetCause), std::string(c.cause));
    }
    QVERIFY(h.notices.notices.empty());
    QCOMPARE(h.clock.Elapsed(), 0ms);
    // No reset refreshes the window.
    QCOMPARE(h.Text(resetCause), QStringLiteral("-"));
}

void CommandsTest::boardRefusalsShowTheirMessages() {
    CommandsHarness h(false);
    QVERIFY(h.ok);
    QVERIFY(h.Ctl({"fault", "error=100"}));
    const std::pair<int, const char*> cases[] = {
        {controls::kResetCold, "Error with Cold Reset Command"},
        {controls::kResetHot, "Error with Hot Reset Command"},
        {controls::kResetFactory, "Error with Factory Reset Command"},
        {controls::kSaveToRom, "Impossible to save parameter"},
        {controls::kReinit, "Error with Reinit Module Command"},
    };
    std::vector<Asked> asked;
    h.user = [&asked](QDialog& d) { return Question(d, asked, QMessageBox::Yes).value_or(QDialog::Accepted); };
    for (const auto& [command, text] : cases) {
        h.notices.notices.clear();
        QVERIFY(h.Click(command));
        // The board's refusal in words after the command's own.
        QVERIFY2(OnlyError(h.notices, text, "failed, status "), Notices(h.notices).c_str());
    }
    // Only the questions of the resets and of the re-initialise: no confirmation box.
    QCOMPARE(h.runs, std::vector<std::string>(4, "QMessageBox"));
    QCOMPARE(h.clock.Elapsed(), 0ms);
}

void CommandsTest::serialCommandsUnansweredAreErrors() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    h.channelClock.answerSlice = 30ms;
    QVERIFY(h.Ctl({"fault", "silent=on"}));
    QVERIFY(h.Ctl({"status", "0"}));
    BoxWatcher boxes;
    h.user = [&](QDialog& d) { return boxes(h, d); };
    // A command the module never confirmed is not reported as done, even when the module did
    // read the line: an error box names the missing answer, no confirmation.
    const std::pair<int, const char*> cases[] = {
        {controls::kResetCold, "Error with Cold Reset Command"},
        {controls::kSaveToRom, "Impossible to save parameter"},
        {controls::kReinit, "Error with Reinit Module Command"},
    };
    for (const auto& [command, text] : cases) {
        h.notices.notices.clear();
        QVERIFY(h.Click(command));
        QVERIFY2(OnlyError(h.notices, text, "no reply from the module"), Notices(h.notices).c_str());
    }
    QVERIFY(boxes.messages.empty());
    // The silent module still obeyed the reset: once it has read the line, the cause is power-on.
    const int resetCause = ValueId(GroupId::ModuleInfo, "reset_cause");
    QVERIFY(QTest::qWaitFor([&h, resetCause] { return h.Observed(resetCause) == "Power-on"; }, 5000));
}

void CommandsTest::serialCommandsOnAClosedPortAreReportedNotConfirmed() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    // The port closes under the window, on the connection's own thread.
    h.window->Worker().Post([](lumetra::ModuleConnection& c) { c.Close(); });
    QVERIFY(h.window->Worker().Settle());
    std::vector<Asked> asked;
    h.user = [&asked](QDialog& d) { return Question(d, asked, QMessageBox::Yes).value_or(QDialog::Accepted); };
    const std::pair<int, const char*> cases[] = {
        {controls::kResetHot, "Error with Hot Reset Command"},
        {controls::kSaveToRom, "Impossible to save parameter"},
        {controls::kReinit, "Error with Reinit Module Command"},
    };
    for (const auto& [command, text] : cases) {
        h.notices.notices.clear();
        QVERIFY(h.Click(command));
        QVERIFY2(OnlyError(h.notices, text), Notices(h.notices).c_str());
    }
    // The hot reset and the re-initialise asked first; nothing was confirmed.
    QCOMPARE(h.runs, std::vector<std::string>(2, "QMessageBox"));
    // The acknowledge that could not go out is told too (one taken shows nothing).
    h.notices.notices.clear();
    QVERIFY(h.Click(controls::kAckPortState));
    QVERIFY2(OnlyError(h.notices, "Error with Port State Acknowledge Command"), Notices(h.notices).c_str());
}

void CommandsTest::saveToRomConfirmsAfterItsWait_data() { ModeRows(); }

void CommandsTest::saveToRomConfirmsAfterItsWait() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    const auto setPriority1 = [&h](int p) {
        lumetra::ModuleRecords r;
        QVERIFY(h.observer->Read(lumetra::ReadId::Unit, r));
        r.unit.priority1 = p;
        QVERIFY(h.observer->Write(lumetra::WriteId::Unit, r));
    };
    setPriority1(99);
    BoxWatcher boxes;
    h.user = [&](QDialog& d) { return boxes(h, d); };
    const auto before = h.clock.Elapsed();
    QVERIFY(h.Click(controls::kSaveToRom));
    QCOMPARE(boxes.messages, std::vector<QString>{QStringLiteral("Parameter saved to ROM")});
    QCOMPARE(boxes.at, std::vector<lumetra::Clock::Ms>{before + 2000ms});
    QVERIFY(h.notices.notices.empty());
    if (serial) h.window->RefreshPortState();  // a serial GET: answered after the save
    QVERIFY(h.window->Worker().Settle());
    // A cold reset brings back what was saved.
    const int priority1 = ValueId(GroupId::Unit, "priority1");
    setPriority1(11);
    QCOMPARE(h.Observed(priority1), std::string("11"));
    QVERIFY(h.observer->Run(lumetra::ModuleCommand::ColdReset));
    QCOMPARE(h.Observed(priority1), std::string("99"));
}

void CommandsTest::reinitConfirmsAtOnce_data() { ModeRows(); }

void CommandsTest::reinitConfirmsAtOnce() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    const int portState = ValueId(GroupId::PortState, "state");
    QCOMPARE(h.Observed(portState), std::string("Slave"));
    BoxWatcher boxes;
    h.user = [&](QDialog& d) { return boxes(h, d); };
    QVERIFY(h.Click(controls::kReinit));
    QCOMPARE(boxes.asked.size(), std::size_t{1});
    QCOMPARE(boxes.asked[0].title, QStringLiteral("Reinit PTP Module"));
    QVERIFY2(boxes.asked[0].text.contains(QStringLiteral("starts again from Initializing")),
             qPrintable(boxes.asked[0].text));
    QVERIFY(!boxes.asked[0].cancelByDefault);
    QCOMPARE(boxes.messages, std::vector<QString>{QStringLiteral("Reinit Module ...")});
    QCOMPARE(boxes.at, std::vector<lumetra::Clock::Ms>{0ms});
    QVERIFY(h.notices.notices.empty());
    if (serial) h.window->RefreshPortState();
    QVERIFY(h.window->Worker().Settle());
    // The port starts its walk again (held at its first step in these tests).
    QCOMPARE(h.Observed(portState), std::string("Initializing"));
}

void CommandsTest::portStateAckOnlyInSerialMode_data() { ModeRows(); }

void CommandsTest::portStateAckOnlyInSerialMode() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    QVERIFY(h.Ctl({"portstate", "FAULTY"}));
    const int portState = ValueId(GroupId::PortState, "state");
    QCOMPARE(h.Observed(portState), std::string("Faulty"));
    QVERIFY(h.Click(controls::kAckPortState));
    QVERIFY(h.runs.empty());
    QVERIFY(h.notices.notices.empty());
    QCOMPARE(h.clock.Elapsed(), 0ms);
    QCOMPARE(h.Text(portState), QStringLiteral("-"));
    h.window->RefreshPortState();  // in serial mode a GET answered after the acknowledge
    QVERIFY(h.window->Worker().Settle());
    const char* state = serial ? "Initializing" : "Faulty";
    QCOMPARE(h.Text(portState), QString::fromLatin1(state));
    QCOMPARE(h.Observed(portState), std::string(state));
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
