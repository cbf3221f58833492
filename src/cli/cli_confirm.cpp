// SPDX-License-Identifier: MIT
// The question before a destructive command, asked only of a person at a terminal.
#include "cli_confirm.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::cli {

// Words the target for messages: a serial port wins over board and instance, so port ttyUSB0 with
// host h gives "the serial port ttyUSB0 on h".
std::string PlaceOf(const ConnectionOptions& o) {
    const std::string host = o.host.empty() ? "" : " on " + TerminalSafe(o.host);
    if (!o.serialPort.empty()) return "the serial port " + TerminalSafe(o.serialPort) + host;
    return "board " + std::to_string(o.board) + ", instance " + std::to_string(o.instance) + host;
}

bool ConfirmedOnTerminal(const std::string& what) {
    // Standard input alone decides; with only the output redirected, the question is still asked.
    if (isatty(STDIN_FILENO) == 0) return true;
    std::fprintf(stderr, "lumetractl: %s Go on? [y/N] ", what.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        // End of input leaves the cursor on the prompt's line, so this ends it.
        std::fputs("\n", stderr);
        return false;
    }
    // Whitespace is dropped everywhere, not just at the ends: " Y es" becomes "yes", while a bare
    // Enter leaves "" and declines.
    std::string word;
    // The casts keep bytes above 127 from reaching the ctype calls as negative values, which is
    // undefined.
    for (char ch : answer)
        if (std::isspace(static_cast<unsigned char>(ch)) == 0) word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return word == "y" || word == "yes";
}

}  // namespace lumetra::cli
