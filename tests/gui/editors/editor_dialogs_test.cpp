// The settings editors on their own: what they show on opening and what they hand back.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "address_edit.h"
#include "modal_runner.h"
#include "settings_editors.h"

namespace {

using Slots = std::vector<std::string>;
using Make = std::function<std::unique_ptr<SettingsEditor>()>;

template <class Editor>
Make Maker() {
    return [] { return std::make_unique<Editor>(); };
}

// Opens `editor` with `texts` as a caller would, lets `user` act, and presses OK.
int RunWith(SettingsEditor& editor, const Slots& texts,
            const std::function<void(SettingsEditor&)>& user = {}) {
    for (std::size_t i = 0; i < texts.size(); ++i) editor.SetSlot(static_cast<int>(i), texts[i]);
    lumetra::ui::ScriptedRunner runner([&user](QDialog& d) {
        auto& e = static_cast<SettingsEditor&>(d);
        if (user) user(e);
        qobject_cast<QPushButton*>(e.ControlById(1))->click();
        return e.result();
    });
    return runner.Run(editor);
}

QComboBox* Combo(SettingsEditor& e, int id) { return qobject_cast<QComboBox*>(e.ControlById(id)); }
QLineEdit* Edit(SettingsEditor& e, int id) { return qobject_cast<QLineEdit*>(e.ControlById(id)); }
AddressEdit* Address(SettingsEditor& e, int id) {
    return qobject_cast<AddressEdit*>(e.ControlById(id));
}

}  // namespace

class EditorDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void untouchedEditorsHandBackTheirSlots();
    void selectorsOpenOnExactTextsOnly();
    void selectorChangesWriteTheirOptionTexts();
    void textFieldsCutWhatIsTyped();
    void addressFieldsShowWhatInetAddrReads();
    void addressChangesWritePlainDottedDecimal();
    void addressesTypedTheUsualWayArriveAsTyped();
};

void EditorDialogsTest::untouchedEditorsHandBackTheirSlots() {
    struct Case {
        const char* name;
        Make make;
        const char* caption;
        Slots in;
        Slots out;
        std::vector<int> controls;  // ids of the shown controls
    };
    const Case cases[] = {
        {"unit", Maker<UnitEditor>(), "Unit Settings",
         {"00:1b:c5:ff:fe:00:00:01", "Yes", "No", "Yes", "0", "128", "127"},
         {"00:1b:c5:ff:fe:00:00:01", "Yes", "No", "Yes", "0", "128", "127"},
         {1063, 1067, 1057, 1058, 1064, 1065, 1066}},
        {"clock settings", Maker<ClockSettingsEditor>(), "Clock Settings", {"1", "2"}, {"1", "2"},
         {1069, 1068}},
        // Shown addresses that read as four numbers lose their leading zeros; the three
        // current values are not shown and come back as they went in.
        {"ethernet", Maker<EthernetEditor>(), "Ethernet Interface Settings",
         {"No", "192.168.001.010", "255.255.255.000", "---.---.---.---", "192.168.001.010",
          "---.---.---.---", "---.---.---.---"},
         {"No", "192.168.1.10", "255.255.255.0", "---.---.---.---", "192.168.001.010",
          "---.---.---.---", "---.---.---.---"},
         {1056, 1059, 1061, 1060}},
        {"port settings", Maker<PortSettingsEditor>(), "Port Settings",
         {"1", "6", "1", "-3", "0", "0", "0x07"}, {"1", "6", "1", "-3", "0", "0", "0x07"},
         {1070, 1064, 1065, 1066, 1067, 1068, 1071}},
        {"pps rising", Maker<PpsRisingEdgeEditor>(), "PPS Rising", {"1"}, {"1"}, {1072}},
        {"pps enable", Maker<PpsEnableEditor>(), "PPS Enable", {"Yes"}, {"Yes"}, {1053}},
        {"tod", Maker<TodOutputEditor>(), "TOD Output", {"No", "LOCAL"}, {"No", "LOCAL"},
         {1054, 1068}},
        {"port state", Maker<PortStateEditor>(), "Port State", {"1", "Yes", "Slave", "No"},
         {"1", "Yes", "Slave", "No"}, {1070, 1064}},
        {"user description", Maker<UserDescriptionEditor>(), "User Description",
         {"Lumetra clock", std::string(240, 'L')}, {"Lumetra clock", std::string(240, 'L')},
         {1102, 1071}},
        // The password is never handed back as the caller wrote it.
        {"mac", Maker<MacAddressEditor>(), "Dialog", {"00:1b:c5:00:00:01", "secret"},
         {"00:1b:c5:00:00:01", ""}, {1062, 1063}},
    };
    for (const Case& c : cases) {
        auto editor = c.make();
        QCOMPARE(editor->windowTitle(), QString::fromLatin1(c.caption));
        QCOMPARE(editor->SlotCount(), static_cast<int>(c.in.size()));
        for (int id : c.controls) QVERIFY2(editor->ControlById(id), c.name);
        QCOMPARE(RunWith(*editor, c.in), static_cast<int>(QDialog::Accepted));
        QVERIFY2(editor->Slots() == c.out, c.name);
    }
}

void EditorDialogsTest::selectorsOpenOnExactTextsOnly() {
    struct Case {
        Make make;
        int control;
        Slots in;
        int slot;
        const char* shown;
    };
    const Case cases[] = {
        {Maker<PpsEnableEditor>(), 1053, {"Yes"}, 0, "Yes"},
        {Maker<PpsEnableEditor>(), 1053, {"yes"}, 0, "No"},
        {Maker<PpsEnableEditor>(), 1053, {"Yes "}, 0, "No"},
        {Maker<PpsEnableEditor>(), 1053, {""}, 0, "No"},
        {Maker<PpsEnableEditor>(), 1053, {"1"}, 0, "No"},
        {Maker<PortSettingsEditor>(), 1071, {"", "", "", "", "", "", "E2E"}, 6, "E2E"},
        {Maker<PortSettingsEditor>(), 1071, {"", "", "", "", "", "", "P2P"}, 6, "P2P"},
        {Maker<PortSettingsEditor>(), 1071, {"", "", "", "", "", "", "p2p"}, 6, "Disabled"},
        {Maker<PortSettingsEditor>(), 1071, {"", "", "", "", "", "", "0x07"}, 6, "Disabled"},
        {Maker<TodOutputEditor>(), 1068, {"No", "TAI"}, 1, "TAI"},
        {Maker<TodOutputEditor>(), 1068, {"No", "GPS"}, 1, "GPS"},
        {Maker<TodOutputEditor>(), 1068, {"No", "LOCAL"}, 1, "UTC"},
        {Maker<TodOutputEditor>(), 1068, {"No", "No"}, 1, "UTC"},
    };
    for (const Case& c : cases) {
        auto editor = c.make();
        QString shown;
        RunWith(*editor, c.in, [&](SettingsEditor& e) { shown = Combo(e, c.control)->currentText(); });
        QCOMPARE(shown, QString::fromLatin1(c.shown));
        // Opening never rewrites a selector's slot.
        QCOMPARE(editor->Slot(c.slot), c.in[static_cast<std::size_t>(c.slot)]);
    }
    // The options and their order.
    PortSettingsEditor port;
    QComboBox* delay = Combo(port, 1071);
    QCOMPARE(delay->count(), 3);
    QCOMPARE(delay->itemText(0) + delay->itemText(1) + delay->itemText(2),
             QStringLiteral("E2EP2PDisabled"));
    QVERIFY(!delay->isEditable());
}

void EditorDialogsTest::selectorChangesWriteTheirOptionTexts() {
    // "1" shows "No" and stays "1" until the user moves; "Yes" and back writes "No".
    ClockSettingsEditor clock;
    RunWith(clock, {"1", "1"}, [](SettingsEditor& e) {
        Combo(e, 1069)->setCurrentIndex(0);
        Combo(e, 1069)->setCurrentIndex(1);
    });
    QCOMPARE(clock.Slots(), (Slots{"No", "1"}));

    PortSettingsEditor port;
    RunWith(port, {"1", "2", "3", "4", "5", "6", "0x07"},
            [](SettingsEditor& e) { Combo(e, 1071)->setCurrentIndex(1); });
    QCOMPARE(port.Slot(6), std::string("P2P"));
    RunWith(port, {"1", "2", "3", "4", "5", "6", "E2E"},
            [](SettingsEditor& e) { Combo(e, 1071)->setCurrentIndex(2); });
    QCOMPARE(port.Slot(6), std::string("Disabled"));

    TodOutputEditor tod;
    RunWith(tod, {"No", "UTC"}, [](SettingsEditor& e) {
        Combo(e, 1054)->setCurrentIndex(0);
        Combo(e, 1068)->setCurrentIndex(2);
    });
    QCOMPARE(tod.Slots(), (Slots{"Yes", "GPS"}));
}

void EditorDialogsTest::textFieldsCutWhatIsTyped() {
    const QString typed300(300, QLatin1Char('7'));
    struct Case {
        Make make;
        int control;
        int slot;
        QString typed;
        std::size_t kept;
        bool fieldStops = false;  // the field itself takes no more than its slot keeps
    };
    const Case cases[] = {
        {Maker<PortSettingsEditor>(), 1068, 5, typed300, 199},
        {Maker<UnitEditor>(), 1063, 0, typed300, 199},
        {Maker<UserDescriptionEditor>(), 1102, 0, typed300, 254},
        {Maker<UserDescriptionEditor>(), 1071, 1, typed300, 254},
        // A password is never cut behind the user's back: the field takes 11 and no more.
        {Maker<MacAddressEditor>(), 1063, 1, QString(20, QLatin1Char('p')), 11, true},
        {Maker<PortStateEditor>(), 1070, 0, QStringLiteral("12"), 2},
    };
    for (const Case& c : cases) {
        auto editor = c.make();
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
    QCOMPARE(Edit(mac, 1063)->echoMode(), QLineEdit::Password);
    // Characters, not bytes, are counted; a slot still holds at most 254 bytes.
    UserDescriptionEditor desc;
    RunWith(desc, {"", ""}, [](SettingsEditor& e) { Edit(e, 1102)->setText(QString(200, QChar(0x00E9))); });
    QCOMPARE(desc.Slot(0), QString(127, QChar(0x00E9)).toStdString());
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
        RunWith(eth, {"Yes", c.in, c.in, c.in, "", "", ""},
                [&](SettingsEditor& e) { shown = Address(e, 1061)->Address(); });
        QVERIFY2(shown == c.shown, c.in);
        for (int slot : {1, 2, 3}) QCOMPARE(eth.Slot(slot), std::string(c.out));
    }
}

void EditorDialogsTest::addressChangesWritePlainDottedDecimal() {
    EthernetEditor eth;
    RunWith(eth, {"Yes", "010.000.000.001", "---.---.---.---", "192.168.001.001", "", "", ""},
            [](SettingsEditor& e) {
                // Typing replaces the fourth number of the IP address.
                QLineEdit* last = Address(e, 1059)->Part(3);
                last->selectAll();
                QTest::keyClicks(last, QStringLiteral("254"));
                // A number left empty counts as 0.
                Address(e, 1061)->Part(0)->clear();
                // A value over 255 becomes 255, and the field says so.
                QLineEdit* gw = Address(e, 1060)->Part(1);
                gw->selectAll();
                QTest::keyClicks(gw, QStringLiteral("309"));
                QCOMPARE(gw->text(), QStringLiteral("255"));
                QVERIFY(Address(e, 1060)->toolTip().startsWith(QStringLiteral("309 is not a valid entry")));
            });
    QCOMPARE(eth.Slot(1), std::string("10.0.0.254"));
    QCOMPARE(eth.Slot(2), std::string("0.255.255.255"));
    QCOMPARE(eth.Slot(3), std::string("192.255.1.1"));
}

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
            ip = Address(e, 1059);
            e.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&e));
            for (int i = 0; i < 4; ++i) ip->Part(i)->clear();
            ip->Part(0)->setFocus();
            // Each key goes where the caret is, as a person's would.
            for (QChar ch : QString::fromLatin1(c.typed)) QTest::keyClick(e.focusWidget(), ch.toLatin1());
            QCOMPARE(!ip->Notice().isEmpty(), c.notice);
        });
        QCOMPARE(eth.Slot(1), std::string(c.slot));
    }
    // A pasted address fills all four numbers; Backspace at a number's start goes back.
    EthernetEditor eth;
    RunWith(eth, {"Yes", "0.0.0.0", "0.0.0.0", "0.0.0.0", "", "", ""}, [](SettingsEditor& e) {
        AddressEdit* ip = Address(e, 1059);
        e.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&e));
        QGuiApplication::clipboard()->setText(QStringLiteral("172.16.254.3"));
        ip->Part(0)->setFocus();
        ip->Part(0)->selectAll();
        QTest::keySequence(ip->Part(0), QKeySequence::Paste);
        QCOMPARE(ip->DottedText(), QStringLiteral("172.16.254.3"));
        QLineEdit* last = ip->Part(3);
        last->setFocus();
        last->setCursorPosition(0);
        QTest::keyClick(last, Qt::Key_Backspace);
        QCOMPARE(e.focusWidget(), ip->Part(2));
        QTest::keyClick(e.focusWidget(), Qt::Key_Backspace);
        QCOMPARE(ip->Part(2)->text(), QStringLiteral("25"));
    });
    QCOMPARE(eth.Slot(1), std::string("172.16.25.3"));
}

QTEST_MAIN(EditorDialogsTest)
#include "editor_dialogs_test.moc"
