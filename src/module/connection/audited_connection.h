// SPDX-License-Identifier: MIT
// A module connection that writes a change line to the system log for every write and command
// it carries, with the values before (as last read through it) and after.
#pragma once

#include <array>
#include <memory>

#include "module_connection.h"

namespace lumetra {

class AuditedConnection final : public ModuleConnection {
public:
    explicit AuditedConnection(std::unique_ptr<ModuleConnection> inner);

    // `opened` with its connection, if any, wrapped.
    static Opened Wrap(Opened opened);

    Capabilities Abilities() const override { return inner_->Abilities(); }
    std::string Label() const override { return inner_->Label(); }
    LinkWords Words() const override { return inner_->Words(); }
    Outcome Read(ReadId read, ModuleRecords& records) override;
    Outcome Write(WriteId write, const ModuleRecords& records) override;
    Outcome Run(ModuleCommand command) override;
    bool Lost() const override { return inner_->Lost(); }
    std::string DownReason() const override { return inner_->DownReason(); }
    LinkStep Recover() override { return inner_->Recover(); }
    void Drain() override { inner_->Drain(); }
    bool WaitForTimeOfDay(std::chrono::milliseconds bound) override { return inner_->WaitForTimeOfDay(bound); }
    std::optional<TimeOfDay> LastTimeOfDay() const override { return inner_->LastTimeOfDay(); }
    Outcome CountInstances(std::uint32_t& count) override { return inner_->CountInstances(count); }
    void SelectInstance(std::uint32_t instance) override;
    std::optional<BoardAccess> Board() override { return inner_->Board(); }
    Outcome Close() override { return inner_->Close(); }

private:
    std::unique_ptr<ModuleConnection> inner_;
    ModuleRecords lastRead_{};               // what the reads through this connection delivered
    std::array<bool, kReadCount> known_{};  // which reads delivered since the module was chosen
};

// "write ethernet: ip_address 192.168.1.10 -> 10.0.0.5, gateway ..." for the fields `write`
// takes, from `before` (fields whose read is not in `known` show as not read) to `after`.
std::string DescribeWrite(WriteId write, const ModuleRecords& before, const std::array<bool, kReadCount>& known,
                          const ModuleRecords& after);

// "factory reset", "save to ROM", ...
const char* CommandName(ModuleCommand command);

}  // namespace lumetra
