// SPDX-License-Identifier: MIT
// LumetraApp: start-up. Asks for the connection, opens it, runs the main window, closes it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "daemon_protocol.h"
#include "horix.h"
#include "ui_seams.h"

namespace lumetra::ui {

class MainWindow;

// The board library's open and close, as start-up calls them.
struct BoardApi {
    int (*open)(HORIX_BoardObj** board, const char* name);
    int (*close)(HORIX_BoardObj* board);
};
BoardApi LibraryBoardApi();

// A connection chosen without the dialog (the command line).
struct ConnectionChoice {
    bool serial = false;
    int board = 0;
    int instance = 0;
    std::string port;
    std::string host = {};  // [user@]host: the module of that host's lumetrad, through ssh; empty: here
};

// Another host's module as the choice's module field names it ("0-1", a port's path).
ConnectionChoice ChoiceOnHost(const std::string& host, const std::string& moduleWords);
// The module a choice names, as lumetrad names it.
lumetrad::ModuleName ModuleOfChoice(const ConnectionChoice& choice);

class LumetraApp {
public:
    using PortLister = std::function<std::vector<std::string>()>;
    using WindowHook = std::function<void(MainWindow&)>;

    // The seams must outlive the application object. `ports` lists the serial ports of the
    // choice dialog (ListSerialPorts when empty).
    explicit LumetraApp(const UiSeams& seams,
                          BoardApi board = LibraryBoardApi(),
                          PortLister ports = {});

    // Skips the choice dialog and takes this connection instead.
    void SetChoice(const ConnectionChoice& choice) { preset_ = choice; }
    // Opens the module itself even where lumetrad serves it.
    void SetDirect(bool direct) { direct_ = direct; }
    // Called with the main window just before it runs.
    void SetWindowHook(WindowHook hook) { hook_ = std::move(hook); }

    // Runs the whole application; the process ends when it returns. Always false.
    bool InitInstance();

    // 0 when the main window ran, 1 when start-up ended on a failure before it.
    int ExitStatus() const { return exitStatus_; }

    // "\\.\" and the driver's device base name: the board path without its index.
    static constexpr const char* kDevicePrefix = "\\\\.\\";
    static constexpr const char* kDeviceBase = "horixpci";

private:
    UiSeams seams_;
    BoardApi board_;
    PortLister ports_;
    std::optional<ConnectionChoice> preset_;
    bool direct_ = false;
    WindowHook hook_;
    int exitStatus_ = 0;
};

}  // namespace lumetra::ui
