// SPDX-License-Identifier: MIT
// What the board's error replies mean, in words.
#pragma once

#include <string>

namespace lumetra {

// For a library status that carries a board error reply (10000 + class, 20000 + code of a
// refusal): its meaning ("no such PTP instance", "table full", ...). Empty for other statuses.
std::string BoardErrorText(int status);

}  // namespace lumetra
