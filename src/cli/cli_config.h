// SPDX-License-Identifier: MIT
// "config save|diff|apply": the module's settings as a file, compared and applied.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "cli_connection.h"
#include "clock.h"

namespace lumetra::cli {

class ConfigCommand {
public:
    // Adds "config" and its subcommands to `app`.
    explicit ConfigCommand(CLI::App& app);

    bool Parsed() const;
    // Opens the connection itself, so that a connection that cannot be opened is trouble (2)
    // for diff and a dry run rather than a difference. Returns the exit status: save 0 done,
    // 1 failed; diff and apply --dry-run 0 same, 1 differs, 2 trouble; apply 0 done or no
    // change, 1 failed (with what was restored), 2 a file, its unit keys from another module
    // or the MAC password refused with nothing sent, 128 + the signal when SIGINT or SIGTERM
    // stopped it (with what was restored).
    int Run(const ConnectionOptions& options, Clock& clock, bool json, int settleMs);

    // Asked for the MAC password when the file changes the MAC address.
    std::function<std::string()> readPassword;

private:
    CLI::App* config_ = nullptr;
    CLI::App* save_ = nullptr;
    CLI::App* diff_ = nullptr;
    CLI::App* apply_ = nullptr;
    std::string file_;                // save
    std::vector<std::string> files_;  // diff, apply
    bool site_ = false;
    bool dryRun_ = false;
    bool saveToRom_ = false;
    bool unitKeys_ = false;
};

}  // namespace lumetra::cli
