// SPDX-License-Identifier: MIT
// The main window's commands end to end against horix-sim, in board and in serial mode.
#include <QLineEdit>
#include <QTest>
#include <chrono>

#include "commands_harness.h"
#include "control_ids.h"
#include "field_ids.h"
#include "self_closing_box.h"
#include "module_connection.h"
#include "settings_editor.h"

using lumetra::GroupId;
using lumetra::NoticeIcon;
using lumetra::test::CommandsHarness;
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

struct DefaultsCase {
    int command;
    Slots defaults;  // as the editor opens when the read failed
    GroupId group;
    const char* field;  // a field of the group refreshed afterwards
    const char* message;
};

const DefaultsCase kDefaultsCases[] = {
    {controls::kModifyEthernet, {"Yes", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"},
     GroupId::Ethernet, "ip_address", "Impossible to retrieve current configuration"},
    {controls::kModifyUnit, {"00:00:00:33:33:33", "No", "No", "No", "1", "2", "3"}, GroupId::Unit, "identity",
     "Impossible to retrieve current configuration"},
    {controls::kModifyClockSettings, {"1", "2"}, GroupId::ClockSettings, "clock_running",
     "Impossible to retrieve current configuration"},
    {controls::kModifyPortSettings, {"1", "2", "3", "4", "5", "6", "Disabled"}, GroupId::PortSettings,
     "port_number", "Impossible to retrieve current configuration"},
    {controls::kModifyPpsRisingEdge, {"No"}, GroupId::Pps, "pps_rising_edge",
     "Impossible to retrieve current configuration"},
    {controls::kModifyPpsEnable, {"No"}, GroupId::Pps, "pps_enable", "Impossible to retrieve current configuration"},
    {controls::kModifyTod, {"No", "No"}, GroupId::Tod, "tod_enable", "Impossible to retrieve current configuration"},
    {controls::kModifyUserDescription, {"", ""}, GroupId::ModuleInfo, "name", "Impossible to retrieve current data"},
    {controls::kModifyPortState, {"0", "No", "", ""}, GroupId::PortState, "number",
     "Impossible to retrieve current configuration"},
    {controls::kModifyMac, {"11:22:33:aa:bb:cc", ""}, GroupId::Ethernet, "mac_address",
     "Impossible to retrieve current configuration"},
};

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

// The user presses OK on every self-closing box and notes its text and the time it came.
struct BoxWatcher {
    std::vector<QString> messages;
    std::vector<lumetra::Clock::Ms> at;
    int operator()(CommandsHarness& h, QDialog& d) {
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
    void modifyFlowsReachTheModule_data();
    void modifyFlowsReachTheModule();
    void cancelWritesNothingButWaitsAndRefreshes_data();
    void cancelWritesNothingButWaitsAndRefreshes();
    void failedReadOpensTheEditorOnItsDefaults_data();
    void failedReadOpensTheEditorOnItsDefaults();
    void failedWriteIsReported();
    void refusedValueKeepsTheEditorAndTheEdits();
    void serialNameWithASeparatorSaysWhy();
    void macChangeNeedsTheModulesPassword();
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

void CommandsTest::failedReadOpensTheEditorOnItsDefaults_data() { ModeRows(); }

void CommandsTest::failedReadOpensTheEditorOnItsDefaults() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    if (serial) {
        h.channelClock.answerSlice = 30ms;
        QVERIFY(h.Ctl({"fault", "silent=on"}));
    } else {
        QVERIFY(h.Ctl({"fault", "fail=100"}));
    }
    for (const DefaultsCase& c : kDefaultsCases) {
        const QByteArray what = QByteArray(Group(c.group).key) + "." + c.field;
        h.notices.notices.clear();
        Slots opened;
        h.user = [&](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            opened = e.Slots();
            return static_cast<int>(QDialog::Rejected);
        };
        QVERIFY2(h.Click(c.command), what);
        QVERIFY2(OnlyError(h.notices, c.message), (what + ": " + Notices(h.notices).c_str()).constData());
        QVERIFY2(opened == c.defaults, what);
        // The refresh after the wait fails as well.
        QCOMPARE(h.Text(ValueId(c.group, c.field)), QStringLiteral("ERR"));
    }
    // What the unit editor shows on its defaults.
    h.user = [](QDialog& d) {
        auto& e = static_cast<SettingsEditor&>(d);
        const auto text = [&e](const char* key) {
            return qobject_cast<QLineEdit*>(e.ControlById(EditorId(GroupId::Unit, key)))->text();
        };
        const bool shown =
            text("identity") == "00:00:00:33:33:33" && text("priority1") == "2" && text("priority2") == "3";
        return shown ? static_cast<int>(QDialog::Rejected) : 99;
    };
    h.runs.clear();
    QVERIFY(h.Click(controls::kModifyUnit));
    QCOMPARE(h.runs.size(), std::size_t{1});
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
        {controls::kModifyUnit, GroupId::Unit, "domain_number", "4x", "must be 0..255", "priority1", "61", "5"},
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
        CommandsHarness h(serial, {"--mac-password", "opensesame"});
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

void CommandsTest::resetsConfirmWithoutWaiting_data() { ModeRows(); }

void CommandsTest::resetsConfirmWithoutWaiting() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    struct Case {
        int command;
        const char* confirmation;
        const char* cause;
    };
    const Case cases[] = {{controls::kResetCold, "Cold Reset ...", "Power-on"},
                          {controls::kResetHot, "Hot Reset ...", "Software request"},
                          {controls::kResetFactory, "Factory Reset ...", "Software request"}};
    const int resetCause = ValueId(GroupId::ModuleInfo, "reset_cause");
    for (const Case& c : cases) {
        QVERIFY(h.Ctl({"status", "0"}));
        BoxWatcher boxes;
        h.user = [&](QDialog& d) { return boxes(h, d); };
        QVERIFY(h.Click(c.command));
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
    h.user = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    for (const auto& [command, text] : cases) {
        h.notices.notices.clear();
        QVERIFY(h.Click(command));
        // The board's refusal in words after the command's own.
        QVERIFY2(OnlyError(h.notices, text, "failed, status "), Notices(h.notices).c_str());
    }
    QVERIFY(h.runs.empty());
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
    h.user = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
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
    QVERIFY(h.runs.empty());
    // The acknowledge shows nothing, whatever happens to it.
    h.notices.notices.clear();
    QVERIFY(h.Click(controls::kAckPortState));
    QVERIFY(h.notices.notices.empty());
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
