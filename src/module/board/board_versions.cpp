// SPDX-License-Identifier: MIT
// Image versions as the board stores them: four bytes each, shown as characters.
#include "board_versions.h"

#include "board_texts.h"
#include "horix.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {

Outcome ReadImageVersion(ModuleConnection& c, uint32_t kind, std::string& version) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the board's image versions (board only)");
    char bytes[4]{};
    if (const int rc = HORIX_FS_getVersion(board->board, &kind, bytes); rc != HORIX_OK)
        return Outcome::Failed(Transport::Board, "HORIX_FS_getVersion", rc);
    // Four characters; a zero byte ends the text.
    version = FieldString(bytes, sizeof bytes);
    return Outcome::Done(Transport::Board);
}

Outcome ReadVersionsChecked(ModuleConnection& c, VersionTexts& versions) {
    versions = {board_texts::kErr, board_texts::kErr};
    std::string firmware, fpga;
    if (const Outcome o = ReadImageVersion(c, HORIX_IMAGE_FIRMWARE, firmware); !o) return o;
    if (const Outcome o = ReadImageVersion(c, HORIX_IMAGE_FPGA, fpga); !o) return o;
    versions = {firmware, fpga};
    return Outcome::Done(Transport::Board);
}

VersionTexts ReadVersions(ModuleConnection& c) {
    VersionTexts v;
    ReadVersionsChecked(c, v);
    return v;
}

}  // namespace lumetra
