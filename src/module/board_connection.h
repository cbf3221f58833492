// The one open board of a run, shared by everything that talks to it, and its recovery after
// the library has given up on the connection.
#pragma once

#include <string>
#include <vector>

#include "horix.h"
#include "module_facade.h"

namespace lumetra {

// Holds the board handle and writes it into every attached target, so that a handle opened
// again reaches the main window and the viewer alike. Used from one thread.
class BoardConnection {
public:
    using OpenFn = int (*)(HORIX_BoardObj**, const char*);
    using CloseFn = int (*)(HORIX_BoardObj*);

    // `name` is what HORIX_open is given ("\\.\horixpci0"); `board` the handle already open
    // (may be null). The functions default to the library's.
    BoardConnection(std::string name, HORIX_BoardObj* board, OpenFn open = HORIX_open,
                    CloseFn close = HORIX_close);
    ~BoardConnection();  // closes the handle
    BoardConnection(const BoardConnection&) = delete;
    BoardConnection& operator=(const BoardConnection&) = delete;

    // `target` gets the current handle now and after every reopen; it must outlive this object.
    void Attach(ModuleTarget* target);

    HORIX_BoardObj* Board() const { return board_; }
    const std::string& Name() const { return name_; }
    // The library closed the connection under the handle (a time-out or a dropped peer), or
    // the last reopen failed: every call on it fails until the board is opened again.
    bool Broken() const { return board_ == nullptr || board_->hDevice < 0; }

    // One recovery step, at most one open per call (callers make one call per cycle). A sound
    // connection is left alone; a broken one is closed and the board opened again.
    enum class Step { Sound, Reopened, StillDown };
    Step Recover();
    // Whether the connection went down since the start and has not been reopened yet.
    bool Down() const { return down_; }

    // Closes the handle (HORIX_close's status); the attached targets get null.
    int Close();

private:
    void Publish();

    std::string name_;
    HORIX_BoardObj* board_;
    OpenFn open_;
    CloseFn close_;
    std::vector<ModuleTarget*> targets_;
    bool down_ = false;
};

}  // namespace lumetra
