// SPDX-License-Identifier: MIT
// The module reached through the board library: a board handle and a PTP instance, opened
// again after the library gave up on its connection.
#pragma once

#include <string>

#include "clock.h"
#include "module_connection.h"

namespace lumetra {

class BoardModuleConnection final : public ModuleConnection {
public:
    using OpenFn = int (*)(HORIX_BoardObj**, const char*);
    using CloseFn = int (*)(HORIX_BoardObj*);

    // "\\.\horixpci" and the board number: the name HORIX_open is given for board `index`.
    static std::string DeviceName(int index);
    // Where board `index` is on this system: its endpoint socket, <device dir>/horixpci<index>
    // ($HORIX_DEVICE_DIR when set and not empty, else /run/horix). For messages to people.
    static std::string EndpointPath(int index);
    // Why the endpoint at `path` cannot be opened, as the system says it: "No such file or
    // directory", "Connection refused" (a socket nobody listens on), "Permission denied", "not a
    // socket"; "no answer" when a connection to it is taken (the board service does not answer).
    static std::string EndpointProblem(const std::string& path);

    // Opens board `index` and talks to PTP instance `instance` of it. `clock` paces the wait
    // between the unit settings and the mode; it must outlive the connection. The functions
    // default to the library's. A failed open says "cannot open board N (<endpoint path>: <why>)".
    static Opened Open(int index, int instance, Clock& clock = SystemClock(), OpenFn open = HORIX_open,
                       CloseFn close = HORIX_close);

    // Takes `board` (may be null: down until Recover opens it) opened as `name`.
    BoardModuleConnection(std::string name, std::string label, HORIX_BoardObj* board, int instance,
                          Clock& clock = SystemClock(), OpenFn open = HORIX_open, CloseFn close = HORIX_close);
    ~BoardModuleConnection() override;  // closes the handle
    BoardModuleConnection(const BoardModuleConnection&) = delete;
    BoardModuleConnection& operator=(const BoardModuleConnection&) = delete;

    // What this kind of connection can do, known before one is opened.
    static Capabilities Offered();
    Capabilities Abilities() const override;
    std::string Label() const override { return label_; }
    LinkWords Words() const override;
    Outcome Read(ReadId read, ModuleRecords& records) override;
    Outcome Write(WriteId write, const ModuleRecords& records) override;
    Outcome Run(ModuleCommand command) override;
    // The library closed the connection under the handle (a time-out or a dropped peer), or
    // the last reopen failed: every call fails until the board is opened again.
    bool Lost() const override;
    // A broken handle is freed and the board opened again, at most one open per call.
    LinkStep Recover() override;
    Outcome CountInstances(std::uint32_t& count) override;
    void SelectInstance(std::uint32_t instance) override { instance_ = instance; }
    std::optional<BoardAccess> Board() override;
    Outcome Close() override;

    const std::string& DevicePath() const { return name_; }

private:
    std::string name_, label_;
    HORIX_BoardObj* board_;
    std::uint32_t instance_;
    Clock& clock_;
    OpenFn open_;
    CloseFn close_;
};

}  // namespace lumetra
