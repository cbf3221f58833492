// SPDX-License-Identifier: MIT
// The versions of the firmware and FPGA images stored on the board.
#pragma once

#include <string>

#include "module_connection.h"

namespace lumetra {

struct VersionTexts {
    std::string firmware, fpga;  // both "ERR" when either read fails or there is no board
};
VersionTexts ReadVersions(ModuleConnection& c);
// The same with the failing read's outcome; unsupported without the board's calls.
Outcome ReadVersionsChecked(ModuleConnection& c, VersionTexts& versions);
// The version stored for one image kind (HORIX_IMAGE_*): its four bytes up to a zero byte.
Outcome ReadImageVersion(ModuleConnection& c, uint32_t kind, std::string& version);

}  // namespace lumetra
