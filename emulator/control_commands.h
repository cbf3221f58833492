// SPDX-License-Identifier: MIT
// The control protocol: one text line in, one line out, to change the emulator while it runs.
#pragma once

#include <string>

#include "sim.h"

namespace horixsim {

// Carries out one control line ("holdover on board=0") and returns the answer line:
// "OK" with details, or "ERR <reason>".
std::string RunControl(Sim& sim, const std::string& line);

}  // namespace horixsim
