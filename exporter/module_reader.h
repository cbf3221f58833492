// SPDX-License-Identifier: MIT
// Reads one target (a board with its PTP instances, or a module on a serial line) through the
// module connection that lumetractl and the desktop program use: the PTP values by the same
// reads, the board's clock, state, events and images where the connection has board calls. A
// connection found down is opened again, at most once a cycle.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_counter.h"
#include "module_connection.h"
#include "target_reader.h"

namespace lumetra::exporter {

// At most this many PTP instances are read per board, whatever the board answers.
inline constexpr uint32_t kMaxInstances = 16;
// The failure counter of everything lumetrad refuses or cannot be reached for.
inline constexpr const char* kDaemonCall = "lumetrad";

class ModuleReader : public TargetReader {
public:
    using Opener = std::function<Opened()>;
    // Opens the target through lumetrad; nothing when it is to be opened directly.
    using DaemonOpener = std::function<std::optional<Opened>()>;

    // `open` opens the target (called on the poller's thread) over `transport`; `openCall` names
    // its failure counter ("HORIX_open", "open"); `callNames` are the counters that exist from
    // the start.
    ModuleReader(Opener open, Transport transport, const char* openCall, std::vector<const char*> callNames,
                 DaemonOpener throughDaemon = {});
    ~ModuleReader() override;
    ModuleReader(const ModuleReader&) = delete;
    ModuleReader& operator=(const ModuleReader&) = delete;

    void ReadCycle(TargetSnapshot& s) override;
    const std::vector<const char*>& CallNames() const override { return callNames_; }

private:
    // Counts a failed exchange; a lost connection ends the cycle.
    bool Ok(TargetSnapshot& s, const Outcome& o);
    bool Ok(TargetSnapshot& s, const char* call, int status);
    bool ReadAll(TargetSnapshot& s);
    bool ReadBoard(TargetSnapshot& s, const BoardAccess& board);
    bool ReadInstance(TargetSnapshot& s, uint32_t instance);

    // Counts a failed open (or reopen) under `call`, told as `text`.
    void OpenFailed(TargetSnapshot& s, const std::string& call, std::string text);
    // Opens the target, through lumetrad where it serves it; false when neither way opened it.
    bool OpenTarget(TargetSnapshot& s);

    Opener open_;
    DaemonOpener throughDaemon_;
    Transport transport_;
    const char* openCall_;
    std::vector<const char*> callNames_;
    std::unique_ptr<ModuleConnection> connection_;
    bool viaDaemon_ = false;  // connection_ is lumetrad's
    uint32_t instances_ = 0;
    bool lost_ = false;  // this cycle found the connection down
    EventCounter events_;
};

}  // namespace lumetra::exporter
