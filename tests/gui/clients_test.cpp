// SPDX-License-Identifier: MIT
// The window, the exporter and lumetractl as lumetrad's clients on one serial module of
// horix-sim: all three show its values at once, a change made by one is seen by the others,
// and when lumetrad restarts they (and lumetractl watch and record) come back by themselves and
// say so.
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "field_ids.h"
#include "lumetra_app.h"
#include "lumetrad_process.h"
#include "main_window.h"
#include "notifier.h"
#include "sim_process.h"
#include "timer_host.h"
#include "value_field.h"

using lumetra::GroupId;
using lumetra::test::ValueId;
using lumetra::ui::MainWindow;

namespace {

// A window script's verdict: the window is closed after it either way.
constexpr int kWindowDone = QDialog::Rejected;

}  // namespace

class ClientsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();
    void windowExporterAndLumetractlShareOneSerialModule();
    void clientsComeBackByThemselvesWhenLumetradRestarts();
    void directOpensTheModuleItselfAndANamedSocketMustAnswer();

private:
    // Starts the exporter on the serial module (and board 0) through lumetrad; false when it
    // does not listen.
    bool StartExporter();
    std::string Scrape() const;
    // Runs lumetractl on the serial module through lumetrad to its end; its exit status.
    int Lumetractl(std::vector<std::string> args, std::string& out);
    // Opens the window on the serial module as the program does and runs `drive` on it.
    void RunWindow(const std::function<void(MainWindow&)>& drive, bool direct = false);
    // A whole refresh of the window, waited for.
    static void Refresh(MainWindow& w);
    static QString Domain(MainWindow& w) { return w.Field(ValueId(GroupId::Unit, "domain_number"))->text(); }

    std::unique_ptr<lumetra::test::SimProcess> sim_;
    std::unique_ptr<lumetra::test::LumetradProcess> daemon_;
    std::unique_ptr<lumetra::test::ChildProcess> exporter_;
    int exporterPort_ = 0;
    std::string port_;
    lumetra::RecordingNotifier notices_;
    lumetra::ui::ManualTimerHost* timers_ = nullptr;  // the main window's
};

void ClientsTest::init() {
    sim_ = std::make_unique<lumetra::test::SimProcess>();
    QVERIFY(sim_->Start({"--serial", "--no-pacing"}));
    port_ = sim_->SerialPath();
    daemon_ = std::make_unique<lumetra::test::LumetradProcess>();
    QVERIFY2(daemon_->Start(LUMETRAD_PATH, "poll_interval = 0.2\nboards = [0]\nserial_ports = [\"" + port_ + "\"]\n"),
             "lumetrad did not come up");
    // Every client of this process finds lumetrad by the variable, as a user's would.
    qputenv("LUMETRA_SOCKET", QByteArray::fromStdString(daemon_->Socket()));
    notices_.notices.clear();
    timers_ = nullptr;
}

void ClientsTest::cleanup() {
    qunsetenv("LUMETRA_SOCKET");
    if (exporter_) {
        exporter_->Stop();
        const std::string log = exporter_->Log();
        QVERIFY2(log.find("Sanitizer") == std::string::npos, log.c_str());
    }
    exporter_.reset();
    daemon_.reset();
    sim_.reset();
}

bool ClientsTest::StartExporter() {
    exporter_ = std::make_unique<lumetra::test::ChildProcess>();
    if (!exporter_->Start({EXPORTER_PATH, "--listen", "127.0.0.1:0", "--device-dir", sim_->Dir(), "--serial", port_,
                           "--interval", "0.2"},
                          {}, sim_->Dir() + "/exporter.log"))
        return false;
    const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/metrics");
    std::smatch m;
    std::string log;
    if (!QTest::qWaitFor([&] { return std::regex_search(log = exporter_->Log(), m, listening); }, 10000)) return false;
    exporterPort_ = std::stoi(m[1]);
    return true;
}

std::string ClientsTest::Scrape() const {
    std::string body;
    return lumetra::test::HttpGet(exporterPort_, "/metrics", &body, 2) ? body : std::string();
}

int ClientsTest::Lumetractl(std::vector<std::string> args, std::string& out) {
    args.insert(args.begin(), {LUMETRACTL_PATH, "--serial", port_});
    out.clear();
    std::string err;
    const int status = lumetra::test::RunProgram(args, &out, &err, {}, {}, 60);
    out += err;
    return status;
}

void ClientsTest::RunWindow(const std::function<void(MainWindow&)>& drive, bool direct) {
    lumetra::ui::ScriptedRunner runner([&drive](QDialog& d) {
        if (auto* window = qobject_cast<MainWindow*>(&d)) drive(*window);
        return kWindowDone;
    });
    lumetra::ui::UiSeams seams{&runner, &notices_, &lumetra::SystemClock(), [this] {
                                   auto t = std::make_unique<lumetra::ui::ManualTimerHost>();
                                   if (!timers_) timers_ = t.get();
                                   return t;
                               }};
    lumetra::ui::LumetraApp app(seams);
    app.SetChoice({true, 0, 0, port_});
    app.SetDirect(direct);
    app.InitInstance();
}

void ClientsTest::Refresh(MainWindow& w) {
    w.RefreshAll();
    QVERIFY(w.Worker().Settle());
}

void ClientsTest::windowExporterAndLumetractlShareOneSerialModule() {
    QVERIFY2(StartExporter(), exporter_->Log().c_str());
    const std::string series = "{port=\"" + port_ + "\"}";
    bool ran = false;
    RunWindow([&](MainWindow& w) {
        ran = true;
        QCOMPARE(w.windowTitle(), QStringLiteral("PTP Module Information - %1 via lumetrad").arg(QString::fromStdString(port_)));
        Refresh(w);
        const QString before = Domain(w);
        QVERIFY2(before != QStringLiteral("ERR") && !before.isEmpty(), qPrintable(before));

        // lumetractl reads the module at the same time, and changes it.
        std::string out;
        QCOMPARE(Lumetractl({"show", "unit"}, out), 0);
        QVERIFY2(out.find("Domain Number : " + before.toStdString()) != std::string::npos, out.c_str());
        const std::string changed = before == QStringLiteral("9") ? "8" : "9";
        QCOMPARE(Lumetractl({"--settle-ms", "0", "set", "unit", "domain_number=" + changed}, out), 0);

        // The window's next refresh and the exporter's next scrape show the change.
        Refresh(w);
        QCOMPARE(Domain(w).toStdString(), changed);
        QTRY_VERIFY2_WITH_TIMEOUT(Scrape().find("horix_ptp_domain_number" + series + " " + changed) != std::string::npos,
                                  Scrape().c_str(), 15000);
        const std::string metrics = Scrape();
        QVERIFY2(metrics.find("horix_up" + series + " 1") != std::string::npos, metrics.c_str());
        QVERIFY2(metrics.find("horix_connection_info{port=\"" + port_ + "\",via=\"lumetrad\"} 1") != std::string::npos,
                 metrics.c_str());
        QCOMPARE(Lumetractl({"show", "unit"}, out), 0);
        QVERIFY2(out.find("Domain Number : " + changed) != std::string::npos, out.c_str());
    });
    QVERIFY(ran);
    QVERIFY(notices_.notices.empty());
}

void ClientsTest::clientsComeBackByThemselvesWhenLumetradRestarts() {
    QVERIFY2(StartExporter(), exporter_->Log().c_str());
    lumetra::test::ChildProcess watch;
    const std::string watchLog = sim_->Dir() + "/watch.log";
    QVERIFY(watch.Start({LUMETRACTL_PATH, "--serial", port_, "watch", "--interval", "0.2", "unit"}, {}, watchLog));
    lumetra::test::ChildProcess record;
    QVERIFY(record.Start({LUMETRACTL_PATH, "--serial", port_, "record", "--csv", sim_->Dir() + "/record.csv", "--interval",
                          "0.2"},
                         {}, sim_->Dir() + "/record.log"));
    const std::string up = "horix_up{port=\"" + port_ + "\"} 1";
    QTRY_VERIFY2_WITH_TIMEOUT(Scrape().find(up) != std::string::npos, exporter_->Log().c_str(), 15000);
    bool ran = false;
    RunWindow([&](MainWindow& w) {
        ran = true;
        Refresh(w);
        const QString domain = Domain(w);
        QVERIFY2(domain != QStringLiteral("ERR") && !domain.isEmpty(), qPrintable(domain));

        QVERIFY(daemon_->Stop() != -1);
        Refresh(w);  // finds lumetrad gone
        Refresh(w);  // and cannot reach it again
        const QString name = QStringLiteral("Serial port %1 via lumetrad").arg(QString::fromStdString(port_));
        QVERIFY(w.ConnectionStatus()->isVisible());
        QVERIFY2(w.ConnectionStatus()->text().startsWith(name + QStringLiteral(" lost at ")),
                 qPrintable(w.ConnectionStatus()->text()));
        QTRY_VERIFY2_WITH_TIMEOUT(exporter_->Log().find("serial port " + port_ + " is down: ") != std::string::npos,
                                  exporter_->Log().c_str(), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(watch.Log().find(name.toStdString() + " lost") != std::string::npos,
                                  watch.Log().c_str(), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(record.Log().find(": lumetrad went away") != std::string::npos,
                                  record.Log().c_str(), 15000);

        // lumetrad back: the window's next second finds it and reads again, unasked.
        QVERIFY(daemon_->Restart());
        QVERIFY(timers_->Fire(MainWindow::kReopenTimer));
        QVERIFY(w.Worker().Settle());
        QVERIFY2(w.ConnectionStatus()->text().startsWith(name + QStringLiteral(" lost at ")) &&
                     w.ConnectionStatus()->text().contains(QStringLiteral(", back at ")),
                 qPrintable(w.ConnectionStatus()->text()));
        QCOMPARE(Domain(w), domain);
        QVERIFY(!w.Field(ValueId(GroupId::Unit, "domain_number"))->stale());
        QTRY_VERIFY2_WITH_TIMEOUT(
            exporter_->Log().find("serial port " + port_ + " is up again via lumetrad") != std::string::npos,
            exporter_->Log().c_str(), 15000);
        QVERIFY2(Scrape().find(up) != std::string::npos, exporter_->Log().c_str());
        QTRY_VERIFY2_WITH_TIMEOUT(watch.Log().find(name.toStdString() + " back") != std::string::npos,
                                  watch.Log().c_str(), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(record.Log().find("lumetractl: samples again from ") != std::string::npos,
                                  record.Log().c_str(), 15000);
    });
    QVERIFY(ran);
    QVERIFY(watch.Running());
    QVERIFY(record.Running());
    QVERIFY(notices_.notices.empty());
}

void ClientsTest::directOpensTheModuleItselfAndANamedSocketMustAnswer() {
    const QStringList args{QStringLiteral("lumetra"), QStringLiteral("--serial"), QString::fromStdString(port_),
                           QStringLiteral("--direct")};
    QVERIFY(lumetra::ui::ParseCommandLine(args).direct);
    // lumetrad owns the port: the window that opens it itself finds it busy and says so.
    bool ran = false;
    RunWindow(
        [&](MainWindow& w) {
            ran = true;
            QCOMPARE(w.windowTitle(), QStringLiteral("PTP Module Information - %1").arg(QString::fromStdString(port_)));
        },
        true);
    QVERIFY(ran);
    QCOMPARE(notices_.notices.size(), std::size_t{1});
    QVERIFY2(notices_.notices[0].text.find("busy") != std::string::npos, notices_.notices[0].text.c_str());

    // The socket LUMETRA_SOCKET names is the way, not a hint: lumetrad gone, the window does not
    // open the module behind its back, and the message is lumetrad's alone.
    QVERIFY(daemon_->Stop() != -1);
    ran = false;
    RunWindow([&](MainWindow&) { ran = true; });
    QVERIFY(!ran);
    QCOMPARE(notices_.notices.size(), std::size_t{2});
    QCOMPARE(notices_.notices[1].text, "Cannot reach lumetrad at " + daemon_->Socket() + ": No such file or directory.");
}

QTEST_MAIN(ClientsTest)
#include "clients_test.moc"
