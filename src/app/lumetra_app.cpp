// SPDX-License-Identifier: MIT
// LumetraApp: the one pass from the connection choice to the closed connection.
#include "lumetra_app.h"

#include <cctype>

#include <QSettings>

#include <QDialog>
#include <memory>

#include <QCoreApplication>

#include "audited_connection.h"
#include "board_module_connection.h"
#include "connection_dialog.h"
#include "connection_info.h"
#include "daemon_route.h"
#include "host_connection.h"
#include "main_commands.h"
#include "main_window.h"
#include "settings_file_commands.h"
#include "port_list.h"
#include "remembered_connection.h"
#include "utf8_text.h"
#include "serial_module_connection.h"

namespace lumetra::ui {

BoardApi LibraryBoardApi() { return BoardApi{HORIX_open, HORIX_close}; }

namespace {

std::string Capitalised(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

ConnectionChoice ChoiceOnHost(const std::string& host, const std::string& moduleWords) {
    ConnectionChoice choice;
    choice.host = host;
    if (const auto m = HostModuleFromWords(moduleWords)) {
        choice.serial = m->serial;
        choice.port = m->port;
        choice.board = static_cast<int>(m->board);
        choice.instance = static_cast<int>(m->instance);
    }
    return choice;
}

lumetrad::ModuleName ModuleOfChoice(const ConnectionChoice& choice) {
    lumetrad::ModuleName m;
    m.serial = choice.serial;
    m.port = choice.port;
    m.board = static_cast<std::uint32_t>(choice.board);
    m.instance = static_cast<std::uint32_t>(choice.instance);
    return m;
}


LumetraApp::LumetraApp(const UiSeams& seams, BoardApi board,
                           PortLister ports)
    : seams_(seams), board_(board), ports_(ports ? std::move(ports) : PortLister(lumetra::ListSerialPorts)) {}

bool LumetraApp::InitInstance() {
    using lumetra::NoticeIcon;
    exitStatus_ = 0;

    // The sockets layer and the settings key of the original have nothing to do here.
    const std::string prefix = std::string(kDevicePrefix) + kDeviceBase;

    ConnectionChoice choice;
    if (preset_) {
        choice = *preset_;
    } else {
        ConnectionDialog dlg(nullptr, ports_, [](const std::string& host) { return ListHostModules(host); },
                             HostChoiceRefusal);
        dlg.deviceName = prefix;
        // The dialog starts where the user left it the last time.
        QSettings settings(QStringLiteral("Lumetra"), QStringLiteral("lumetra"));
        const RememberedConnection remembered = LoadRememberedConnection(settings);
        dlg.instanceIndex = remembered.instance;
        dlg.boardIndex = remembered.board;
        dlg.startOnSerial = remembered.serial;
        dlg.comPort = remembered.port;
        dlg.startOnHost = remembered.onHost;
        dlg.host = remembered.host;
        dlg.hostModule = remembered.hostModule;
        const int result = seams_.runner->Run(dlg);
        if (result == QDialog::Rejected) return false;
        if (result == QDialog::Accepted) {
            // The device name typed in the dialog comes back but is not used for the path.
            choice.board = dlg.boardIndex;
            choice.instance = dlg.instanceIndex;
            choice.serial = dlg.serial;
            choice.port = dlg.comPort;
            // Only what the next start would take back is kept.
            if (choice.board >= 0 && choice.board <= RememberedConnection::kMaxBoard && choice.instance >= 0 &&
                choice.instance <= RememberedConnection::kMaxInstance) {
                const auto cut = [](const std::string& text) {
                    return std::string(CutUtf8(text, RememberedConnection::kMaxText));
                };
                StoreRememberedConnection(settings, {choice.board, choice.instance, choice.serial, cut(choice.port),
                                                     dlg.onHost, cut(dlg.host), cut(dlg.hostModule)});
            }
            // Another host's module, as the dialog checked it before it closed.
            if (dlg.onHost) choice = ChoiceOnHost(dlg.host, dlg.hostModule);
        }
        // Any other result: the dialog never appeared; board 0, instance 0.
    }

    // The connection is opened, used and closed on its worker thread only.
    lumetra::Clock* clock = seams_.clock;
    const BoardApi board = board_;
    const std::string port = ConnectionInfo::Cut(choice.port);
    const bool direct = direct_;
    // Set on the worker before its open is told (Facts waits for it).
    auto viaDaemon = std::make_shared<bool>(false);
    auto worker = std::make_unique<ConnectionWorker>([choice, port, clock, board, direct, viaDaemon]() -> lumetra::Opened {
        if (!choice.host.empty()) {
            *viaDaemon = true;
            return OpenOnHost(choice.host, ModuleOfChoice(choice), *clock);
        }
        // Through lumetrad where it serves the module; it logs the writes and commands itself.
        const lumetrad::ModuleName module =
            choice.serial ? SerialModule(port) : BoardModule(choice.board, choice.instance);
        const Capabilities offered =
            choice.serial ? lumetra::SerialModuleConnection::Offered() : lumetra::BoardModuleConnection::Offered();
        if (std::optional<lumetra::Opened> through = OpenThroughDaemon(module, direct, offered, *clock, lumetra::DaemonReads::Fresh)) {
            *viaDaemon = true;
            return std::move(*through);
        }
        // Every write and command from the window is logged to the system log.
        if (choice.serial) return lumetra::AuditedConnection::Wrap(lumetra::SerialModuleConnection::Open(port, *clock));
        return lumetra::AuditedConnection::Wrap(
            lumetra::BoardModuleConnection::Open(choice.board, choice.instance, *clock, board.open, board.close));
    });
    const ConnectionFacts& facts = worker->Facts();
    if (!facts.open && !choice.host.empty()) {
        // ssh's or the other host's own words: no endpoint of this host is involved.
        seams_.notifier->Notify(facts.problem, NoticeIcon::Error);
        exitStatus_ = 1;
        return false;
    }
    if (!facts.open) {
        // The board as this system names it: the endpoint its driver service listens on.
        const std::string path = lumetra::BoardModuleConnection::EndpointPath(choice.board);
        const std::string classic =
            QString::asprintf("Could not open <%s> (%i): rc <%d>", path.c_str(), choice.instance, facts.status)
                .toStdString();
        // What a reader needs first is the endpoint and why, as lumetractl says it; the
        // classic line with the library's status follows for whoever compares notes. lumetrad
        // that fails is no board's failure: its reason alone.
        std::string text = classic;
        if (!facts.problem.empty()) {
            text = *viaDaemon ? Capitalised(facts.problem) + "." : Capitalised(facts.problem) + ".\n\n" + classic;
        }
        seams_.notifier->Notify(text, NoticeIcon::Error);
        exitStatus_ = 1;
        return false;
    }
    // A port that cannot be opened is reported with why; the window runs anyway and tries
    // again every second.
    if (!facts.problem.empty())
        seams_.notifier->Notify("Error to open COM port.\n" + facts.problem, NoticeIcon::None);

    MainWindow window(std::move(worker), seams_);
    InstallMainCommands(window);
    if (hook_) hook_(window);
    // The session ending closes the window like its close box.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [&window] { window.Shutdown(); });
    seams_.runner->Run(window);
    // The windows are gone at once; the window's end lets the call in flight finish and closes
    // the connection on its own thread.
    window.Shutdown();
    // An apply the close cut short was put back, not done: say so to whoever started us.
    if (ApplyStoppedByClose()) exitStatus_ = 1;
    return false;
}

}  // namespace lumetra::ui
