// SPDX-License-Identifier: MIT
// Module commands: one table of words, commands, failure and confirmation texts.
#include "cli_commands.h"

#include <cstdio>

#include "cli_output.h"
#include "port_list.h"

namespace lumetra::cli {
namespace {

struct CommandKind {
    const char* what;  // as typed after the program's options
    ModuleCommand command;
    const char* error;
    const char* confirmation;  // "" when the command prints nothing
    bool settles;              // waits --settle-ms before it reports done
};
constexpr CommandKind kCommands[] = {
    {"reset cold", ModuleCommand::ColdReset, "Error with Cold Reset Command", "Cold Reset ...", false},
    {"reset hot", ModuleCommand::HotReset, "Error with Hot Reset Command", "Hot Reset ...", false},
    {"reset factory", ModuleCommand::FactoryReset, "Error with Factory Reset Command", "Factory Reset ...", false},
    {"reinit", ModuleCommand::Reinit, "Error with Reinit Module Command", "Reinit Module ...", false},
    {"save", ModuleCommand::SaveToRom, "Impossible to save parameter", "Parameter saved to ROM", true},
    {"ack", ModuleCommand::AckPortState, "lumetractl: port state acknowledge failed", "", false},
};

}  // namespace

bool IsResetWord(const std::string& word) {
    for (const auto& k : kCommands)
        if (std::string(k.what) == "reset " + word) return true;
    return false;
}

int RunModuleCommand(const Connection& c, const std::string& what, bool json, int settleMs, Clock& clock) {
    for (const auto& k : kCommands) {
        if (what != k.what) continue;
        Json doc = {{"command", k.what}, {"done", false}, {"message", nullptr}};
        // Done only when the module confirmed it: over the serial line silence or NAK fails.
        if (const Outcome o = c.Module().Run(k.command); !o) {
            std::fprintf(stderr, "%s (%s)\n", k.error, FailureText(o).c_str());
            doc["errors"] = Json::array({ErrorJson(o)});
            if (json) PrintDocument(doc);
            return kFailed;
        }
        if (k.settles) clock.SleepFor(Clock::Ms(settleMs));
        doc["done"] = true;
        if (*k.confirmation != '\0') doc["message"] = k.confirmation;
        if (json)
            PrintDocument(doc);
        else if (*k.confirmation != '\0')
            std::puts(k.confirmation);
        return kDone;
    }
    std::fprintf(stderr, "lumetractl: no such module command: %s\n", what.c_str());
    return kUsage;
}

int Ports(bool json) {
    const auto ports = ListSerialPorts();
    if (json) {
        PrintDocument({{"ports", ports}});
    } else {
        for (const auto& p : ports) std::puts(p.c_str());
    }
    return kDone;
}

}  // namespace lumetra::cli
