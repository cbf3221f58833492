// LumetraApp: the one pass from the connection choice to the closed connection.
#include "lumetra_app.h"

#include <QDialog>
#include <memory>

#include "board_connection.h"
#include "main_window.h"
#include "connection_dialog.h"
#include "main_commands.h"
#include "module_channel.h"
#include "port_list.h"

namespace lumetra::ui {

BoardApi LibraryBoardApi() { return BoardApi{HORIX_open, HORIX_close}; }

}  // namespace lumetra::ui

LumetraApp::LumetraApp(const lumetra::ui::UiSeams& seams, lumetra::ui::BoardApi board,
                           PortLister ports)
    : seams_(seams), board_(board), ports_(ports ? std::move(ports) : PortLister(lumetra::ListSerialPorts)) {}

bool LumetraApp::InitInstance() {
    using lumetra::NoticeIcon;
    using lumetra::ui::ConnectionInfo;
    exitStatus_ = 0;

    // The sockets layer and the settings key of the original have nothing to do here.
    ConnectionInfo info;
    info.serial = false;
    info.board = nullptr;

    const std::string prefix = std::string(kDevicePrefix) + kDeviceBase;

    lumetra::ui::ConnectionChoice choice;
    if (preset_) {
        choice = *preset_;
    } else {
        ConnectionDialog dlg(nullptr, ports_);
        dlg.deviceName = prefix;
        dlg.instanceIndex = 0;
        dlg.boardIndex = 0;
        const int result = seams_.runner->Run(dlg);
        if (result == QDialog::Rejected) return false;
        if (result == QDialog::Accepted) {
            // The device name typed in the dialog comes back but is not used for the path.
            choice.board = dlg.boardIndex;
            choice.instance = dlg.instanceIndex;
            choice.serial = dlg.serial;
            choice.port = dlg.comPort;
        }
        // Any other result: the dialog never appeared; board 0, instance 0.
    }
    info.serial = choice.serial;
    info.instance = choice.instance;
    info.comPort = ConnectionInfo::Cut(choice.port);

    std::string boardPath;
    if (!info.serial) {
        info.label = ConnectionInfo::Cut(QString::asprintf("%d-%d", choice.board, choice.instance).toStdString());
        boardPath = QString::asprintf("%s%s%d", kDevicePrefix, kDeviceBase, choice.board).toStdString();
        const int rc = board_.open(&info.board, boardPath.c_str());
        if (rc != 0) {
            seams_.notifier->Notify(QString::asprintf("Could not open <%s> (%i): rc <%d>",
                                                      boardPath.c_str(), info.instance, rc)
                                        .toStdString(),
                                    NoticeIcon::Error);
            exitStatus_ = 1;
            return false;
        }
    } else {
        info.label = info.comPort;
    }

    CModuleChannel channel(*seams_.clock, *seams_.notifier);
    lumetra::ModuleTarget target{info.board, info.instance, info.serial, &channel};
    lumetra::ModuleTarget viewerTarget = target;
    // The windows reopen the board through this when the library has given up on its
    // connection; both targets get the new handle.
    std::unique_ptr<lumetra::BoardConnection> connection;
    if (!info.serial) {
        connection = std::make_unique<lumetra::BoardConnection>(boardPath, info.board, board_.open, board_.close);
        connection->Attach(&target);
        connection->Attach(&viewerTarget);
        info.connection = connection.get();
    }

    channel.Init();
    channel.SetPortName(info.comPort);
    channel.SetSerial(info.serial);
    // A port that cannot be opened has been reported by the channel; the window runs anyway.
    channel.OpenLink();

    {
        MainWindow window(info.board, info.label, info, &target, &channel, &viewerTarget, seams_);
        lumetra::ui::InstallMainCommands(window);
        if (hook_) hook_(window);
        seams_.runner->Run(window);

        if (connection) {
            const int rc = connection->Close();
            if (rc != 0) {
                seams_.notifier->Notify(
                    QString::asprintf("Error closing <%s> rc: <%d>", boardPath.c_str(), rc)
                        .toStdString(),
                    NoticeIcon::Error);
            }
        }
    }
    channel.FreeLink();
    return false;
}
