// SPDX-License-Identifier: MIT
// Asking a person at a terminal before a command that cannot be undone.
#pragma once

#include <string>

#include "cli_connection.h"

namespace lumetra::cli {

// Where a module command would act, in words: "board 0, instance 0" or "the serial port ttyUSB0".
std::string PlaceOf(const ConnectionOptions& options);

// When standard input is a terminal, prints "lumetractl: WHAT Go on? [y/N] " on standard error
// and reads the answer: true for "y" or "yes" (any case), false for anything else or the end
// of input. Without a terminal (scripts, pipes) asks nothing and returns true.
bool ConfirmedOnTerminal(const std::string& what);

}  // namespace lumetra::cli
