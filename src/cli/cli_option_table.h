// SPDX-License-Identifier: MIT
// The command's own table of subcommands and options, for the tests that hold the manual page
// and the bash completion to it.
#pragma once

#include <CLI/CLI.hpp>

namespace lumetra::cli {

// One line per subcommand and per option, tab-separated: the subcommand path ("" for the
// program, "board refs add"), the kind (command, value, flag, positional) and the name
// ("--timeout", "-f", "status", "GROUP"). Hidden options are left out.
void PrintOptionTable(const CLI::App& app);

}  // namespace lumetra::cli
