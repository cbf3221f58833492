// SPDX-License-Identifier: MIT
// The desktop program's command line: an optional connection that skips the choice dialog.
#pragma once

#include <optional>
#include <string>

#include "lumetra_app.h"

#include <QStringList>

namespace lumetra::ui {

struct CommandLine {
    std::optional<ConnectionChoice> choice;  // none: ask with the choice dialog
    std::string screenshot;                  // save the main window here, then quit
    bool exitWhenShown = false;              // quit as soon as the main window is shown
    bool help = false;
    bool acceptBadChecksum = false;          // serial replies with a wrong checksum are taken
    bool direct = false;                     // open the module itself, not through lumetrad
    std::string error;                       // not empty: the arguments were refused
};

// True when the arguments ask for --version; looked at before the GUI starts, so the answer
// needs no display.
bool AsksForVersion(int argc, const char* const* argv);
// "lumetra <version>" and a new line.
std::string VersionLine();

// Parses the program's arguments (the first is the program name).
CommandLine ParseCommandLine(const QStringList& arguments);
// The usage text printed by --help and after an error.
std::string Usage();

}  // namespace lumetra::ui
