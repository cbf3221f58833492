// SPDX-License-Identifier: MIT
// The module reached over its own serial line: the channel with its port.
#pragma once

#include <memory>
#include <string>

#include "clock.h"
#include "module_connection.h"
#include "notifier.h"

namespace lumetra {

// The serial wire stays behind the connection: only what speaks it sees its headers.
class ModuleChannel;

class SerialModuleConnection final : public ModuleConnection {
public:
    // Opens `port` ("/dev/ttyUSB0"). The connection comes back even when the port could not
    // be opened (with the reason in `problem`): it is Lost, and Recover tries again. `clock`
    // paces the reply waits and must outlive the connection.
    static Opened Open(const std::string& port, Clock& clock = SystemClock());

    // Takes a channel whose link the caller has set up (or not: then every request fails
    // until the port can be opened).
    SerialModuleConnection(std::unique_ptr<ModuleChannel> channel, std::string port);
    ~SerialModuleConnection() override;
    SerialModuleConnection(const SerialModuleConnection&) = delete;
    SerialModuleConnection& operator=(const SerialModuleConnection&) = delete;

    // What this kind of connection can do, known before one is opened.
    static Capabilities Offered();
    Capabilities Abilities() const override;
    std::string Label() const override { return port_; }
    LinkWords Words() const override;
    Outcome Read(ReadId read, ModuleRecords& records) override;
    Outcome Write(WriteId write, const ModuleRecords& records) override;
    Outcome Run(ModuleCommand command) override;
    // The port failed, or it has not been opened since the start.
    bool Lost() const override;
    std::string DownReason() const override;
    // A port that failed is opened again by the next request; this does it now, and opens
    // one that could not be opened at the start.
    LinkStep Recover() override;
    void Drain() override;
    bool WaitForTimeOfDay(std::chrono::milliseconds bound) override;
    std::optional<TimeOfDay> LastTimeOfDay() const override;
    Outcome Close() override;

    // The channel underneath, for its own tests and benchmarks.
    ModuleChannel& Channel() { return *channel_; }

private:
    Outcome Status(const char* call, int status) const;

    SilentNotifier silent_;
    std::unique_ptr<ModuleChannel> channel_;
    std::string port_;
};

}  // namespace lumetra
