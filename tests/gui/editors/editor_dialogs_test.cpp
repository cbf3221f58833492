// SPDX-License-Identifier: MIT
// The settings editors on their own: what they show on opening and what they hand back.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QSet>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include "address_edit.h"
#include "control_ids.h"
#include "field_ids.h"
#include "modal_runner.h"
#include "settings_editors.h"

using lumetra::GroupId;
using lumetra::test::EditorId;
using lumetra::ui::AddressEdit;
using lumetra::ui::ClockSettingsEditor;
using lumetra::ui::EthernetEditor;
using lumetra::ui::MacAddressEditor;
using lumetra::ui::PortSettingsEditor;
using lumetra::ui::PortStateEditor;
using lumetra::ui::PpsEnableEditor;
using lumetra::ui::PpsRisingEdgeEditor;
using lumetra::ui::SettingsEditor;
using lumetra::ui::SlotRefusal;
using lumetra::ui::TodOutputEditor;
using lumetra::ui::UnitEditor;
using lumetra::ui::UserDescriptionEditor;
using lumetra::ui::editor_controls::kPassword;

namespace {

using Slots = std::vector<std::string>;
using Make = std::function<std::unique_ptr<SettingsEditor>()>;

// Each table row can name its own editor class, since the returned function hides the type behind
// SettingsEditor. Nothing is built until that function is called, so a row gets a fresh editor
// just when the loop reaches it.
template <class Editor>
Make Maker() {
    return [] { return std::make_unique<Editor>(); };
}

// Opens `editor` with `texts` as a caller would, lets `user` act, and presses OK.
int RunWith(SettingsEditor& editor, const Slots& texts,
            const std::function<void(SettingsEditor&)>& user = {}) {
    // The position in `texts` is the slot number. A list shorter than the editor's slot count
    // leaves the remaining slots as they were.
    for (std::size_t i = 0; i < texts.size(); ++i) editor.SetSlot(static_cast<int>(i), texts[i]);
    // The script captures `user` by reference, which holds because the runner lives and runs
    // inside this call.
    lumetra::ui::ScriptedRunner runner([&user](QDialog& d) {
        // The cast is unchecked. It relies on the dialog handed to the script being the editor
        // given to Run() below.
        auto& e = static_cast<SettingsEditor&>(d);
        // The default `user` is an empty std::function, and calling that would throw
        // std::bad_function_call. Without a user the dialog goes straight to OK.
        if (user) user(e);
        // OK is clicked as a button rather than calling accept(), so the editor's own handling of
        // OK runs, including a check that may refuse the values.
        qobject_cast<QPushButton*>(e.ControlById(lumetra::ui::dialog_controls::kOk))->click();
        return e.result();
    });
    return runner.Run(editor);
}

// qobject_cast gives null when the control is of another widget class, so each id has to go with
// the helper for its type.
QComboBox* Combo(SettingsEditor& e, int id) { return qobject_cast<QComboBox*>(e.ControlById(id)); }
QLineEdit* Edit(SettingsEditor& e, int id) { return qobject_cast<QLineEdit*>(e.ControlById(id)); }
AddressEdit* Address(SettingsEditor& e, int id) {
    return qobject_cast<AddressEdit*>(e.ControlById(id));
}

// The editor controls of a group's fields, by key.
std::vector<int> EditorIds(GroupId group, std::initializer_list<const char*> keys) {
    // The ids come back in the order of `keys`. A key is looked up within its group, so the group
    // and the key have to belong together.
    std::vector<int> ids;
    for (const char* key : keys) ids.push_back(EditorId(group, key));
    return ids;
}

}  // namespace

// Qt Test runs each private slot as a separate test, in the order declared here. The tests build
// their own editors and share no members. What they do share is the system clipboard, so a test
// that pastes sets the clipboard itself just beforehand.
class EditorDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void untouchedEditorsHandBackTheirSlots();
    void selectorsOpenOnExactTextsOnly();
    void selectorChangesWriteTheirOptionTexts();
    void textFieldsCutWhatIsTyped();
    void textFieldsTakeTheirBytesWhileTyping();
    void refusedValueKeepsTheEditorOpen();
    void fieldsNotReadMustBeEnteredWhole();
    void labelsAndButtonsHaveTheirOwnAltKeys();
    void addressPasteFillsFromTheFirstNumber();
    void addressNoticeShowsBesideTheFieldUntilCorrected();
    void addressFieldsShowWhatInetAddrReads();
    void addressChangesWritePlainDottedDecimal();
    void addressesTypedTheUsualWayArriveAsTyped();
};

// Each row goes in through SetSlot, meets an OK with no user action, and is compared slot by slot
// with `out`. Only the Ethernet and MAC rows expect a difference. Texts that no selector offers,
// such as "1" or "0x07", and a description of 240 characters must all survive, because showing a
// value must not change it.
void EditorDialogsTest::untouchedEditorsHandBackTheirSlots() {
    struct Case {
        // Printed when a QVERIFY2 fails, as the checks share one loop and would not otherwise tell
        // which row broke.
        const char* name;
        Make make;
        const char* caption;
        Slots in;
        Slots out;
        // This can be shorter than `in`: the Ethernet editor has seven slots and four controls
        // listed here, and the port state editor four slots and two controls.
        std::vector<int> controls;  // ids of the shown controls
    };
    const Case cases[] = {
        {"unit", Maker<UnitEditor>(), "Unit Settings",
         {"00:1b:c5:ff:fe:00:00:01", "Yes", "No", "Yes", "0", "128", "127"},
         {"00:1b:c5:ff:fe:00:00:01", "Yes", "No", "Yes", "0", "128", "127"},
         EditorIds(GroupId::Unit,
                 {"identity", "one_step_mode", "slave_only", "unicast", "domain_number", "priority1", "priority2"})},
        {"clock settings", Maker<ClockSettingsEditor>(), "Clock Settings", {"1", "2"}, {"1", "2"},
         EditorIds(GroupId::ClockSettings, {"clock_running", "external_clock"})},
        // Shown addresses that read as four numbers lose their leading zeros; the three
        // current values are not shown and come back as they went in.
        {"ethernet", Maker<EthernetEditor>(), "Ethernet Interface Settings",
         {"No", "192.168.001.010", "255.255.255.000", "---.---.---.---", "192.168.001.010",
          "---.---.---.---", "---.---.---.---"},
         {"No", "192.168.1.10", "255.255.255.0", "---.---.---.---", "192.168.001.010",
          "---.---.---.---", "---.---.---.---"},
         EditorIds(GroupId::Ethernet, {"dhcp_enabled", "ip_address", "netmask", "gateway"})},
        {"port settings", Maker<PortSettingsEditor>(), "Port Settings",
         {"1", "6", "1", "-3", "0", "0", "0x07"}, {"1", "6", "1", "-3", "0", "0", "0x07"},
         EditorIds(GroupId::PortSettings, {"port_number", "announce_receipt_timeout", "log_announce_interval",
                                           "log_sync_interval", "log_delay_req_interval", "log_pdelay_req_interval",
                                           "delay_mechanism"})},
        {"pps rising", Maker<PpsRisingEdgeEditor>(), "PPS Rising", {"1"}, {"1"},
         EditorIds(GroupId::Pps, {"pps_rising_edge"})},
        {"pps enable", Maker<PpsEnableEditor>(), "PPS Enable", {"Yes"}, {"Yes"},
         EditorIds(GroupId::Pps, {"pps_enable"})},
        {"tod", Maker<TodOutputEditor>(), "TOD Output", {"No", "LOCAL"}, {"No", "LOCAL"},
         EditorIds(GroupId::Tod, {"tod_enable", "tod_timescale"})},
        {"port state", Maker<PortStateEditor>(), "Port State", {"1", "Yes", "Slave", "No"},
         {"1", "Yes", "Slave", "No"}, EditorIds(GroupId::PortState, {"number", "enable"})},
        {"user description", Maker<UserDescriptionEditor>(), "User Description",
         {"Lumetra clock", std::string(240, 'L')}, {"Lumetra clock", std::string(240, 'L')},
         EditorIds(GroupId::ModuleInfo, {"name", "location"})},
        // The password is never handed back as the caller wrote it.
        {"mac", Maker<MacAddressEditor>(), "Dialog", {"00:1b:c5:00:00:01", "secret"},
         {"00:1b:c5:00:00:01", ""}, {EditorId(GroupId::Ethernet, "mac_address"), kPassword}},
    };
    for (const Case& c : cases) {
        auto editor = c.make();
        // Title, slot count and controls are checked before the editor is opened, so the
        // constructor alone has to set them up.
        QCOMPARE(editor->windowTitle(), QString::fromLatin1(c.caption));
        // With the count equal to the row's length, RunWith is sure to fill every slot, and the
        // comparison at the end covers them all.
        QCOMPARE(editor->SlotCount(), static_cast<int>(c.in.size()));
        for (int id : c.controls) QVERIFY2(editor->ControlById(id), c.name);
        QCOMPARE(RunWith(*editor, c.in), static_cast<int>(QDialog::Accepted));
        // QVERIFY2 is used for its message, the row's name. A failure returns from the test, so
        // the rows after it do not run.
        QVERIFY2(editor->Slots() == c.out, c.name);
    }
}

// A selector shows an option only if the slot matches its text in full, including case and blanks:
// "yes" and "Yes " both show "No". Anything else shows a fallback, which is "No", "Disabled" or
// "UTC" depending on the selector. The fallback need not be the last option: in the timescale
// selector index 2 is "GPS".
void EditorDialogsTest::selectorsOpenOnExactTextsOnly() {
    struct Case {
        Make make;
        int control;
        Slots in;
        // The slot behind `control`, needed to see that its text is still the one passed in even
        // when a fallback was shown.
        int slot;
        const char* shown;
    };
    const int ppsEnable = EditorId(GroupId::Pps, "pps_enable");
    const int delayMechanism = EditorId(GroupId::PortSettings, "delay_mechanism");
    const int todTimescale = EditorId(GroupId::Tod, "tod_timescale");
    const Case cases[] = {
        {Maker<PpsEnableEditor>(), ppsEnable, {"Yes"}, 0, "Yes"},
        {Maker<PpsEnableEditor>(), ppsEnable, {"yes"}, 0, "No"},
        {Maker<PpsEnableEditor>(), ppsEnable, {"Yes "}, 0, "No"},
        {Maker<PpsEnableEditor>(), ppsEnable, {""}, 0, "No"},
        {Maker<PpsEnableEditor>(), ppsEnable, {"1"}, 0, "No"},
        {Maker<PortSettingsEditor>(), delayMechanism, {"", "", "", "", "", "", "E2E"}, 6, "E2E"},
        {Maker<PortSettingsEditor>(), delayMechanism, {"", "", "", "", "", "", "P2P"}, 6, "P2P"},
        {Maker<PortSettingsEditor>(), delayMechanism, {"", "", "", "", "", "", "p2p"}, 6, "Disabled"},
        {Maker<PortSettingsEditor>(), delayMechanism, {"", "", "", "", "", "", "0x07"}, 6, "Disabled"},
        {Maker<TodOutputEditor>(), todTimescale, {"No", "TAI"}, 1, "TAI"},
        {Maker<TodOutputEditor>(), todTimescale, {"No", "GPS"}, 1, "GPS"},
        {Maker<TodOutputEditor>(), todTimescale, {"No", "LOCAL"}, 1, "UTC"},
        {Maker<TodOutputEditor>(), todTimescale, {"No", "No"}, 1, "UTC"},
    };
    for (const Case& c : cases) {
        auto editor = c.make();
        QString shown;
        // The text is copied out while the dialog is open and before OK is clicked, so it is what
        // the user would see on opening.
        RunWith(*editor, c.in, [&](SettingsEditor& e) { shown = Combo(e, c.control)->currentText(); });
        QCOMPARE(shown, QString::fromLatin1(c.shown));
        // Opening never rewrites a selector's slot.
        QCOMPARE(editor->Slot(c.slot), c.in[static_cast<std::size_t>(c.slot)]);
    }
    // The options and their order.
    PortSettingsEditor port;
    // The options can be read without opening the dialog, as the constructor already fills the
    // selector.
    QComboBox* delay = Combo(port, delayMechanism);
    QCOMPARE(delay->count(), 3);
    // Joining the three texts checks wording and order in one comparison. Other tests pick options
    // by index, so a new order would change what they choose.
    QCOMPARE(delay->itemText(0) + delay->itemText(1) + delay->itemText(2),
             QStringLiteral("E2EP2PDisabled"));
    // A selector that took free text could put something into its slot that is not one of the
    // options.
    QVERIFY(!delay->isEditable());
}

void EditorDialogsTest::selectorChangesWriteTheirOptionTexts() {
    // "1" shows "No" and stays "1" until the user moves; "Yes" and back writes "No".
    ClockSettingsEditor clock;
    RunWith(clock, {"1", "1"}, [](SettingsEditor& e) {
        // The selector opens on index 1, "No", as the fallback for "1". Setting index 1 at once
        // would be no change and QComboBox would signal nothing, so the script goes to "Yes" first
        // and then back.
        QComboBox* running = Combo(e, EditorId(GroupId::ClockSettings, "clock_running"));
        running->setCurrentIndex(0);
        running->setCurrentIndex(1);
    });
    // The second slot keeps "1" because its selector was not moved. The extra parentheses stop the
    // macro from splitting the list at its comma.
    QCOMPARE(clock.Slots(), (Slots{"No", "1"}));

    const int delayMechanism = EditorId(GroupId::PortSettings, "delay_mechanism");
    PortSettingsEditor port;
    // "0x07" opens on the fallback "Disabled" at index 2, so moving to index 1 is a real change
    // and writes "P2P".
    RunWith(port, {"1", "2", "3", "4", "5", "6", "0x07"},
            [=](SettingsEditor& e) { Combo(e, delayMechanism)->setCurrentIndex(1); });
    QCOMPARE(port.Slot(6), std::string("P2P"));
    // The same editor is opened again with new slots. "Disabled" is now chosen by moving away from
    // "E2E", and only such a choice writes that text; as a mere fallback it leaves the slot alone.
    RunWith(port, {"1", "2", "3", "4", "5", "6", "E2E"},
            [=](SettingsEditor& e) { Combo(e, delayMechanism)->setCurrentIndex(2); });
    QCOMPARE(port.Slot(6), std::string("Disabled"));

    TodOutputEditor tod;
    // Both selectors are changed in one session, which shows that each writes its own slot: index
    // 0 gives "Yes" and index 2 gives "GPS".
    RunWith(tod, {"No", "UTC"}, [](SettingsEditor& e) {
        Combo(e, EditorId(GroupId::Tod, "tod_enable"))->setCurrentIndex(0);
        Combo(e, EditorId(GroupId::Tod, "tod_timescale"))->setCurrentIndex(2);
    });
    QCOMPARE(tod.Slots(), (Slots{"Yes", "GPS"}));
}

// Long input is typed into empty fields and two places are compared: the field before OK and the
// slot afterwards. With 300 digits the field still shows 300 while the slot holds the first 199.
// The password field differs, as 20 typed characters leave 11 in both.
void EditorDialogsTest::textFieldsCutWhatIsTyped() {
    const QString typed300(300, QLatin1Char('7'));
    struct Case {
        Make make;
        int control;
        int slot;
        QString typed;
        // How many characters the slot may hold. A text shorter than this limit passes whole,
        // since substr stops at the end of the string.
        std::size_t kept;
        bool fieldStops = false;  // the field itself takes no more than its slot keeps
    };
    const Case cases[] = {
        {Maker<PortSettingsEditor>(), EditorId(GroupId::PortSettings, "log_pdelay_req_interval"), 5, typed300, 199},
        {Maker<UnitEditor>(), EditorId(GroupId::Unit, "identity"), 0, typed300, 199},
        // A password is never cut behind the user's back: the field takes 11 and no more.
        {Maker<MacAddressEditor>(), kPassword, 1, QString(20, QLatin1Char('p')), 11, true},
        {Maker<PortStateEditor>(), EditorId(GroupId::PortState, "number"), 0, QStringLiteral("12"), 2},
    };
    for (const Case& c : cases) {
        auto editor = c.make();
        // One empty string for every slot, whatever the editor, so the field starts blank and its
        // text afterwards is exactly what was typed.
        RunWith(*editor, Slots(static_cast<std::size_t>(editor->SlotCount()), std::string()),
                [&](SettingsEditor& e) {
                    QLineEdit* field = Edit(e, c.control);
                    field->setFocus();
                    QTest::keyClicks(field, c.typed);
                    // Other fields refuse nothing; only the slot is cut.
                    QCOMPARE(field->text(), c.fieldStops ? c.typed.left(int(c.kept)) : c.typed);
                });
        QCOMPARE(editor->Slot(c.slot), c.typed.toStdString().substr(0, c.kept));
    }
    // Typed characters of the password do not show.
    MacAddressEditor mac;
    // The echo mode is read from an editor that was never opened, so it has to be set in the
    // constructor.
    QCOMPARE(Edit(mac, kPassword)->echoMode(), QLineEdit::Password);
}

void EditorDialogsTest::textFieldsTakeTheirBytesWhileTyping() {
    // Name and location hold 15 bytes of UTF-8 on the module: the field takes no more while the
    // user types or pastes, never splits a character, and says how many bytes it holds.
    struct Case {
        const char* name;
        QString typed;
        const char* kept;   // UTF-8
        const char* count;  // the note beside the field
    };
    // The limit counts UTF-8 bytes, not characters. In "Zürich Südstraße" the two umlauts take 2
    // bytes each, so the text up to "Südstr" makes exactly 15 and the "a" no longer fits. After 14
    // digits an "é" would make 16, so it is left out whole and the count stays at 14. The literal
    // "\xBC" "dstr" is split because the hex escape would otherwise swallow the "d".
    const Case cases[] = {
        {"plain, longer", QStringLiteral("Laboratory rack 4 west"), "Laboratory rack", "15/15 bytes"},
        {"exactly full", QStringLiteral("123456789012345"), "123456789012345", "15/15 bytes"},
        {"two-byte letters", QStringLiteral("Z\u00fcrich S\u00fcdstra\u00dfe"), "Z\xC3\xBCrich S\xC3\xBC" "dstr",
         "15/15 bytes"},
        {"three-byte letters", QStringLiteral("\u6771\u4eac\u99c5\u524d\u30e9\u30c3\u30af"),
         "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\xA7\x85\xE5\x89\x8D\xE3\x83\xA9", "15/15 bytes"},
        {"no room for the last character", QStringLiteral("12345678901234\u00e9"), "12345678901234", "14/15 bytes"},
        {"four-byte character kept whole", QString::fromUtf8("Rack \xF0\x9F\x95\x90 Nord 12"),
         "Rack \xF0\x9F\x95\x90 Nord ", "15/15 bytes"},
        {"no room for a four-byte character", QString::fromUtf8("12345678901 \xF0\x9F\x95\x90"), "12345678901 ",
         "12/15 bytes"},
        {"short", QStringLiteral("Rack 1"), "Rack 1", "6/15 bytes"},
    };
    // Both of these hold control ids. The matching slot numbers are 0 for the name and 1 for the
    // location, which the loop works out from the id.
    const int nameSlot = EditorId(GroupId::ModuleInfo, "name");
    const int locationSlot = EditorId(GroupId::ModuleInfo, "location");
    for (const Case& c : cases) {
        for (int control : {nameSlot, locationSlot}) {
            // A new editor for each field, so that text from the previous round cannot count
            // towards this one.
            UserDescriptionEditor desc;
            QString note;
            RunWith(desc, {"", ""}, [&](SettingsEditor& e) {
                QLineEdit* field = Edit(e, control);
                field->setFocus();
                // Key by key as typed; a character beyond one UTF-16 unit arrives whole, as an
                // input method hands it over.
                for (qsizetype i = 0; i < c.typed.size(); ++i) {
                    // The bound on i + 1 keeps a high surrogate at the very end of the text from
                    // being paired with a unit that does not exist.
                    const bool pair = c.typed.at(i).isHighSurrogate() && i + 1 < c.typed.size();
                    // QTest::keyClicks passes characters on as Latin-1, which cannot carry the
                    // Japanese letters or the clock symbol. insert() takes them as they are and
                    // still goes through the field's own input rules.
                    field->insert(c.typed.mid(i, pair ? 2 : 1));
                    // Skips the low surrogate that was just inserted with its partner. Without
                    // this it would go in a second time, alone.
                    if (pair) ++i;
                }
                QCOMPARE(field->text().toStdString(), std::string(c.kept));
                // Read while the dialog is still open, so the byte count is the one shown during
                // typing and not something set by OK.
                note = e.NoteOf(control == nameSlot ? 0 : 1)->text();
            });
            QVERIFY2(desc.Slot(control == nameSlot ? 0 : 1) == c.kept, c.name);
            QCOMPARE(note, QString::fromLatin1(c.count));
        }
    }
    // A paste is cut the same way.
    UserDescriptionEditor desc;
    RunWith(desc, {"", ""}, [nameSlot](SettingsEditor& e) {
        // "Building 7, " takes 12 bytes, so of "floor" only "flo" fits into the 15.
        QGuiApplication::clipboard()->setText(QStringLiteral("Building 7, floor 3, room 12"));
        Edit(e, nameSlot)->setFocus();
        Edit(e, nameSlot)->paste();
    });
    QCOMPARE(desc.Slot(0), std::string("Building 7, flo"));
}

// The script presses OK twice, first with a value the check refuses and then with a corrected one.
// It needs its own runner because RunWith presses OK once, after the user's part is done.
void EditorDialogsTest::refusedValueKeepsTheEditorOpen() {
    UnitEditor unit;
    int checks = 0;
    // The check sees the slots with the user's edits already in them, since it finds the typed
    // "300" in slot 5. No value means the slots are accepted; a SlotRefusal names the slot and the
    // reason to show beside its field.
    unit.SetCheck([&checks](const SettingsEditor& e) -> std::optional<SlotRefusal> {
        ++checks;
        if (e.Slot(5) != "300") return std::nullopt;
        return SlotRefusal{5, "must be 0..255"};
    });
    for (int i = 0; i < 7; ++i) unit.SetSlot(i, (Slots{"00:1b:c5:ff:fe:00:00:01", "No", "No", "No", "4", "1", "2"})[i]);
    lumetra::ui::ScriptedRunner runner([](QDialog& d) {
        auto& e = static_cast<SettingsEditor&>(d);
        QLineEdit* domain = Edit(e, EditorId(GroupId::Unit, "domain_number"));
        QComboBox* oneStep = Combo(e, EditorId(GroupId::Unit, "one_step_mode"));
        QLineEdit* priority1 = Edit(e, EditorId(GroupId::Unit, "priority1"));
        domain->setText(QStringLiteral("7"));
        // Index 0 is "Yes" and the slot opened as "No". This edit and the domain number are there
        // to prove that a refusal loses nothing.
        oneStep->setCurrentIndex(0);
        priority1->setText(QStringLiteral("300"));
        auto* ok = qobject_cast<QPushButton*>(e.ControlById(lumetra::ui::dialog_controls::kOk));
        ok->click();
        // Still open, the reason beside the field, the focus on it, every edit still there.
        if (e.result() == QDialog::Accepted || !e.isVisible()) return 90;
        if (e.NoteOf(5)->text() != QStringLiteral("must be 0..255")) return 91;
        // focusWidget() of the dialog names the child that holds its focus even if the window is
        // not the active one on the desktop.
        if (e.focusWidget() != priority1) return 92;
        if (domain->text() != QStringLiteral("7") || oneStep->currentText() != QStringLiteral("Yes")) return 93;
        // Correcting the value takes the reason away, and OK closes.
        priority1->setText(QStringLiteral("30"));
        // The note has to go as soon as the text changes, before OK is pressed again.
        if (!e.NoteOf(5)->text().isEmpty()) return 94;
        ok->click();
        return e.result();
    });
    QCOMPARE(runner.Run(unit), static_cast<int>(QDialog::Accepted));
    // One call for each press of OK. A higher count would mean that the check also runs on edits.
    QCOMPARE(checks, 2);
    // "Yes" and "7" come from before the refusal, "30" from the correction, and the other slots
    // are as they were set.
    QCOMPARE(unit.Slots(), (Slots{"00:1b:c5:ff:fe:00:00:01", "Yes", "No", "No", "7", "30", "2"}));
}

// An Alt key used twice in one dialog no longer leads straight to one control. Labels and buttons
// therefore go into the same set of letters, and the set starts empty for each editor, as only one
// dialog's keys have to differ.
void EditorDialogsTest::labelsAndButtonsHaveTheirOwnAltKeys() {
    const Make makers[] = {Maker<UnitEditor>(), Maker<ClockSettingsEditor>(), Maker<EthernetEditor>(),
                           Maker<PortSettingsEditor>(), Maker<PpsRisingEdgeEditor>(), Maker<PpsEnableEditor>(),
                           Maker<TodOutputEditor>(), Maker<PortStateEditor>(), Maker<UserDescriptionEditor>(),
                           Maker<MacAddressEditor>()};
    for (const Make& make : makers) {
        auto editor = make();
        QSet<QChar> keys;
        int labels = 0;
        // Takes the character after the first "&" as the key and records it. It fails if there is
        // no marker, if nothing follows it, or if the letter is taken. Upper case makes "&n" and
        // "&N" count as the same key.
        const auto mnemonic = [&keys](const QString& text) {
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            if (at < 0 || at + 1 >= text.size()) return false;
            const QChar key = text.at(at + 1).toUpper();
            if (keys.contains(key)) return false;
            keys.insert(key);
            return true;
        };
        for (QLabel* label : editor->findChildren<QLabel*>()) {
            // A label's Alt key moves the focus to its buddy, so a label without one has no use
            // for a key and is passed over.
            if (!label->buddy()) continue;
            ++labels;
            QVERIFY2(mnemonic(label->text()), qPrintable(editor->windowTitle() + ": " + label->text()));
            // The text shown stays the editor's label, without the marker.
            QVERIFY(label->text().remove(QLatin1Char('&')).endsWith(QStringLiteral(" :")));
        }
        // Without this the loop above would pass for an editor in which no label has a buddy.
        QVERIFY(labels > 0);
        // The buttons come after the labels and use the same set, so OK or Cancel sharing a letter
        // with a field fails here.
        for (int id : {lumetra::ui::dialog_controls::kOk, lumetra::ui::dialog_controls::kCancel})
            QVERIFY(mnemonic(qobject_cast<QPushButton*>(editor->ControlById(id))->text()));
    }
}

void EditorDialogsTest::addressFieldsShowWhatInetAddrReads() {
    struct Case {
        const char* in;
        std::uint32_t shown;
        const char* out;  // handed back untouched
    };
    const Case cases[] = {
        {"---.---.---.---", 0xFFFFFFFFu, "---.---.---.---"},
        {"010.000.000.001", 0x0A000001u, "10.0.0.1"},
        {"192.168.001.010", 0xC0A8010Au, "192.168.1.10"},
        {"192.168.1.10", 0xC0A8010Au, "192.168.1.10"},
        {"", 0xFFFFFFFFu, ""},
        {"300.1.1.1", 0xFFFFFFFFu, "300.1.1.1"},
        // Not four plain numbers: kept as written and shown as inet_addr reads it.
        {"0x0a.1.2.3", 0x0A010203u, "0x0a.1.2.3"},
        {"10.1", 0x0A000001u, "10.1"},
        {"1.2.3.4.5", 0xFFFFFFFFu, "1.2.3.4.5"},
        {"1.2.3.0010", 0x01020308u, "1.2.3.0010"},
    };
    for (const Case& c : cases) {
        EthernetEditor eth;
        std::uint32_t shown = 0;
        // The same text goes into all three address slots. The shown value is read from the
        // netmask alone, and the returned texts are compared for all three.
        RunWith(eth, {"Yes", c.in, c.in, c.in, "", "", ""},
                [&](SettingsEditor& e) { shown = Address(e, EditorId(GroupId::Ethernet, "netmask"))->Address(); });
        QVERIFY2(shown == c.shown, c.in);
        for (int slot : {1, 2, 3}) QCOMPARE(eth.Slot(slot), std::string(c.out));
    }
}

void EditorDialogsTest::addressChangesWritePlainDottedDecimal() {
    EthernetEditor eth;
    RunWith(eth, {"Yes", "010.000.000.001", "---.---.---.---", "192.168.001.001", "", "", ""},
            [](SettingsEditor& e) {
                // Typing replaces the fourth number of the IP address.
                QLineEdit* last = Address(e, EditorId(GroupId::Ethernet, "ip_address"))->Part(3);
                // Selecting the old number first makes the typed digits replace it instead of
                // joining it.
                last->selectAll();
                QTest::keyClicks(last, QStringLiteral("254"));
                // A number left empty counts as 0.
                Address(e, EditorId(GroupId::Ethernet, "netmask"))->Part(0)->clear();
                // A value over 255 becomes 255, and the field says so.
                AddressEdit* gateway = Address(e, EditorId(GroupId::Ethernet, "gateway"));
                QLineEdit* gw = gateway->Part(1);
                gw->selectAll();
                QTest::keyClicks(gw, QStringLiteral("309"));
                QCOMPARE(gw->text(), QStringLiteral("255"));
                QVERIFY(gateway->toolTip().startsWith(QStringLiteral("309 is not a valid entry")));
                // Notes are found by slot number, and the gateway is slot 3. The notice has to
                // appear both there and in the field's tooltip.
                QVERIFY(e.NoteOf(3)->text().startsWith(QStringLiteral("309 is not a valid entry")));
            });
    QCOMPARE(eth.Slot(1), std::string("10.0.0.254"));
    QCOMPARE(eth.Slot(2), std::string("0.255.255.255"));
    QCOMPARE(eth.Slot(3), std::string("192.255.1.1"));
}

// Typing follows the focus as it moves from number to number. A complete number such as 192 moves
// on by itself, so the "." typed next lands in an empty number and must not skip it; "1..2.3.4"
// relies on the same rule. In "192168110" this fills three numbers, and the empty fourth becomes
// 0.
void EditorDialogsTest::addressesTypedTheUsualWayArriveAsTyped() {
    struct Case {
        const char* typed;  // key by key, from the first number on
        const char* slot;
        bool notice;
    };
    const Case cases[] = {
        {"192.168.1.10", "192.168.1.10", false},
        {"10.0.0.254", "10.0.0.254", false},
        {"300.1.1.1", "255.1.1.1", true},
        {"1.2.3", "1.2.3.0", false},
        {"192168110", "192.168.110.0", false},  // complete numbers move on by themselves
        {"1..2.3.4", "1.2.3.4", false},         // a second "." in an empty number stays put
    };
    for (const Case& c : cases) {
        EthernetEditor eth;
        AddressEdit* ip = nullptr;
        RunWith(eth, {"Yes", "0.0.0.0", "0.0.0.0", "0.0.0.0", "", "", ""}, [&](SettingsEditor& e) {
            ip = Address(e, EditorId(GroupId::Ethernet, "ip_address"));
            e.activateWindow();
            // Activation comes from the window system and can take a moment. Typing before it is
            // done could meet focus changes that have nothing to do with the keys.
            QVERIFY(QTest::qWaitForWindowActive(&e));
            // The numbers open as 0. They are emptied so that the typed digits stand alone and a
            // number never reached is truly blank.
            for (int i = 0; i < 4; ++i) ip->Part(i)->clear();
            ip->Part(0)->setFocus();
            // Each key goes where the caret is, as a person's would.
            for (QChar ch : QString::fromLatin1(c.typed)) QTest::keyClick(e.focusWidget(), ch.toLatin1());
            // The notice about 300 is still there at the end, although three valid numbers were
            // typed after it.
            QCOMPARE(!ip->Notice().isEmpty(), c.notice);
        });
        QCOMPARE(eth.Slot(1), std::string(c.slot));
    }
    // A pasted address fills all four numbers; Backspace at a number's start goes back.
    EthernetEditor eth;
    RunWith(eth, {"Yes", "0.0.0.0", "0.0.0.0", "0.0.0.0", "", "", ""}, [](SettingsEditor& e) {
        AddressEdit* ip = Address(e, EditorId(GroupId::Ethernet, "ip_address"));
        e.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&e));
        QGuiApplication::clipboard()->setText(QStringLiteral("172.16.254.3"));
        ip->Part(0)->setFocus();
        ip->Part(0)->selectAll();
        QTest::keySequence(ip->Part(0), QKeySequence::Paste);
        QCOMPARE(ip->DottedText(), QStringLiteral("172.16.254.3"));
        QLineEdit* last = ip->Part(3);
        last->setFocus();
        // With the caret at 0 there is nothing to delete in front of it, so Backspace steps into
        // the third number. The "3" in the fourth stays.
        last->setCursorPosition(0);
        QTest::keyClick(last, Qt::Key_Backspace);
        QCOMPARE(e.focusWidget(), ip->Part(2));
        QTest::keyClick(e.focusWidget(), Qt::Key_Backspace);
        // The second Backspace removes the "4" of 254, which shows that the caret had arrived at
        // the end of the third number.
        QCOMPARE(ip->Part(2)->text(), QStringLiteral("25"));
    });
    QCOMPARE(eth.Slot(1), std::string("172.16.25.3"));
}

// A pasted text of several numbers is spread from the first one on, wherever the caret is, and
// numbers it does not supply become empty: "10.0.0" gives 10.0.0.0. A single number is ordinary
// input, so "7" in front of the "1" of the third number makes 71. Text that is no address changes
// nothing.
void EditorDialogsTest::addressPasteFillsFromTheFirstNumber() {
    struct Case {
        const char* name;
        const char* pasted;
        int part;    // the number the caret is in
        int caret;   // its position there
        const char* slot;
    };
    // The field shows 192.168.1.10 when the paste comes.
    const Case cases[] = {
        {"whole address", "172.16.5.4", 0, 0, "172.16.5.4"},
        {"blanks around", " 172.16.5.4 ", 0, 0, "172.16.5.4"},
        {"tab and newline", "\t10.1.2.3\n", 2, 0, "10.1.2.3"},
        {"caret after the first number", "10.0.0.1", 0, 3, "10.0.0.1"},
        {"caret in the last number", "10.0.0.1", 3, 1, "10.0.0.1"},
        {"three numbers empty the fourth", "10.0.0", 0, 0, "10.0.0.0"},
        {"over 255 corrected", "300.1.1.1", 1, 0, "255.1.1.1"},
        {"one number goes where the caret is", "7", 2, 0, "192.168.71.10"},
        {"not an address", "hello", 1, 0, "192.168.1.10"},
    };
    for (const Case& c : cases) {
        EthernetEditor eth;
        RunWith(eth, {"Yes", "192.168.1.10", "255.255.255.0", "192.168.1.1", "", "", ""}, [&](SettingsEditor& e) {
            AddressEdit* ip = Address(e, EditorId(GroupId::Ethernet, "ip_address"));
            QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
            QLineEdit* part = ip->Part(c.part);
            part->setFocus();
            // A selection would be replaced by the paste, and the "7" would then give 7 instead of
            // 71. The caret is set after this for the same reason.
            part->deselect();
            part->setCursorPosition(c.caret);
            QTest::keySequence(part, QKeySequence::Paste);
        });
        // The message adds the slot's actual text to the row's name, as QVERIFY2 does not print
        // the compared values.
        QVERIFY2(eth.Slot(1) == c.slot, (std::string(c.name) + ": " + eth.Slot(1)).c_str());
    }
    // A paste by mouse or menu, which arrives in the number itself, is taken the same way.
    EthernetEditor eth;
    RunWith(eth, {"Yes", "192.168.1.10", "255.255.255.0", "192.168.1.1", "", "", ""}, [](SettingsEditor& e) {
        QLineEdit* first = Address(e, EditorId(GroupId::Ethernet, "ip_address"))->Part(0);
        // Position 3 is behind "192", so the inserted text joins existing digits. It must still be
        // taken as an address of its own, with its blanks ignored and the missing fourth number
        // counted as 0.
        first->setCursorPosition(3);
        first->insert(QStringLiteral(" 10.0.0 "));
    });
    QCOMPARE(eth.Slot(1), std::string("10.0.0.0"));
}

void EditorDialogsTest::addressNoticeShowsBesideTheFieldUntilCorrected() {
    EthernetEditor eth;
    RunWith(eth, {"Yes", "10.0.0.1", "255.255.255.0", "10.0.0.254", "", "", ""}, [](SettingsEditor& e) {
        AddressEdit* ip = Address(e, EditorId(GroupId::Ethernet, "ip_address"));
        // Slot 1 is the IP address. The note exists from the start and is empty, so one pointer
        // serves for the whole script.
        QLabel* note = e.NoteOf(1);
        QVERIFY(note->text().isEmpty());
        QLineEdit* second = ip->Part(1);
        second->selectAll();
        QTest::keyClicks(second, QStringLiteral("300"));
        QVERIFY(note->text().startsWith(QStringLiteral("300 is not a valid entry")));
        // isVisibleTo asks whether the note would show whenever the editor does, which does not
        // depend on the window being on screen at that moment.
        QVERIFY(note->isVisibleTo(&e));
        // The other address fields say nothing.
        QVERIFY(e.NoteOf(3)->text().isEmpty());
        // Typing a valid number takes the notice away, also from the tooltip.
        second->selectAll();
        // The keys are sent to the second number by name, so it does not matter whether completing
        // "300" has moved the focus on.
        QTest::keyClicks(second, QStringLiteral("20"));
        QVERIFY(note->text().isEmpty());
        QVERIFY(ip->toolTip().isEmpty());
    });
    QCOMPARE(eth.Slot(1), std::string("10.20.0.1"));
}

void EditorDialogsTest::fieldsNotReadMustBeEnteredWhole() {
    // Nothing read: every slot empty and marked. The user fills the editor bit by bit; OK takes
    // it only once every shown field holds what the user gave, an address all four numbers.
    EthernetEditor e;
    // The three slots that are not shown are marked as well. They have no control to fill in, so
    // they must not keep OK from closing the editor.
    for (int i = 0; i < e.SlotCount(); ++i) e.MarkNotRead(i);
    const int dhcp = EditorId(GroupId::Ethernet, "dhcp_enabled");
    const int ip = EditorId(GroupId::Ethernet, "ip_address");
    const int netmask = EditorId(GroupId::Ethernet, "netmask");
    const int gateway = EditorId(GroupId::Ethernet, "gateway");
    std::vector<QString> refusals;
    // Presses OK, records the refusal text and tells whether the editor accepted. Each press adds
    // one entry, an empty one on success, so `refusals` is a log of the attempts in order.
    const auto ok = [&e, &refusals] {
        qobject_cast<QPushButton*>(e.ControlById(lumetra::ui::dialog_controls::kOk))->click();
        refusals.push_back(e.RefusalText());
        return e.result() == QDialog::Accepted;
    };
    const auto address = [&e](int id) { return qobject_cast<AddressEdit*>(e.ControlById(id)); };
    lumetra::ui::ScriptedRunner runner([&](QDialog&) {
        auto* combo = qobject_cast<QComboBox*>(e.ControlById(dhcp));
        // A slot marked as not read leaves its selector without a choice, at index -1, and its
        // address numbers blank. This differs from an unknown text, for which the selector shows
        // its fallback option.
        if (combo->currentIndex() != -1 || address(ip)->Part(0)->text() != QString()) return 99;
        // All four shown fields are still missing here, but the refusal names only the first,
        // DHCP.
        if (ok()) return 98;
        combo->setCurrentIndex(1);  // "No"
        // Fills eleven of the twelve numbers and leaves out the last one of the netmask. For an
        // address that was read, an empty number counts as 0; here it has to be refused.
        for (int id : {ip, netmask, gateway})
            for (int part = 0; part < 4; ++part)
                if (!(id == netmask && part == 3)) address(id)->Part(part)->setText(QStringLiteral("10"));
        if (ok()) return 97;  // the netmask lacks its last number
        // A 0 that is typed counts as entered, unlike the blank before it.
        address(netmask)->Part(3)->setText(QStringLiteral("0"));
        // The numbers from 96 to 99 mark the step that failed, as Qt Test macros cannot be used in
        // a lambda that returns a value.
        return ok() ? e.result() : 96;
    });
    QCOMPARE(runner.Run(e), int(QDialog::Accepted));
    // Two refusals and one success, in the order of the presses. The full texts are compared, so
    // the field's name and the wording both count.
    QCOMPARE(refusals, (std::vector<QString>{QStringLiteral("DHCP Enabled was not read from the module: enter a value"),
                                             QStringLiteral("NetMask Address was not read from the module: enter a value"),
                                             QString()}));
    QCOMPARE(e.Slot(0), std::string("No"));
    QCOMPARE(e.Slot(1), std::string("10.10.10.10"));
    QCOMPARE(e.Slot(2), std::string("10.10.10.0"));
    // The slots not shown stay empty: the caller writes none of them.
    QCOMPARE(e.Slot(4), std::string());
}

// Supplies main(), which creates the QApplication the widgets need and runs the test slots. The
// .moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(EditorDialogsTest)
#include "editor_dialogs_test.moc"
