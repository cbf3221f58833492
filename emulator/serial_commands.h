// SPDX-License-Identifier: MIT
// The module's side of the serial command protocol: command lines in, reply lines out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board_state.h"

namespace horixsim {

// Carries out one received command line (its checksum already checked and removed, e.g.
// "ptp_port_state,GET,1") on module m of board b, and returns the reply lines to send,
// unframed. A GET answers with the group's REP line, a SET or command that was carried out
// with "<word>,OK"; a line the module cannot carry out answers "<word>,NAK". Neither of the
// last two is taken for values by a reply reader.
// The caller holds the board's lock.
std::vector<std::string> HandleCommand(std::string_view line, ModuleState& m, Board& b, int64_t nowMs);

// The time-of-day report of this second: "tod,REP,<seconds>,<timescale word>,<locked Y/N>".
std::string TodReport(const ModuleState& m, const Board& b, int64_t nowMs);

// The line for -v: a MAC password is never shown.
std::string MaskSecrets(std::string_view line);

}  // namespace horixsim
