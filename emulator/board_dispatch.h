// SPDX-License-Identifier: MIT
// Serving one driver request block: find the family handler, convert, answer in place.
#pragma once

#include <cstdint>

#include "board_state.h"
#include "faults.h"

namespace horixsim {

// Handles a get (set == false) or set request block of n bytes (n >= 28 and equal to
// 28 + inLen + outMax, checked by the caller): fills outLen, status and the reply bytes.
void HandleBlock(Board& board, Faults& faults, bool set, uint8_t* block, uint32_t n);

// True when every message of the library's shape table has a handler here; the names of the
// missing ones go to *missing.
bool AllShapesHandled(std::string* missing);

}  // namespace horixsim
