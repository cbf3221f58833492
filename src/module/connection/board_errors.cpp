// SPDX-License-Identifier: MIT
// The board answers a call it cannot carry out with an error class (and for refusals a code);
// the library folds them into its status.
#include "board_errors.h"

#include "horix.h"

namespace lumetra {

std::string BoardErrorText(int status) {
    if (status >= HORIX_ERR_CODE_BASE && status < HORIX_STATUS_ERROR_REPLY) {
        const int code = status - HORIX_ERR_CODE_BASE;
        switch (code) {
            case 1: return "board error: table full";
            case 2: return "board error: wrong MAC password";
            case 3: return "board error: update call without a start";
            case 4: return "board error: value out of range";
            default: return "board error: refused (code " + std::to_string(code) + ")";
        }
    }
    if (status >= HORIX_ERR_CLASS_BASE && status < HORIX_ERR_CODE_BASE) {
        const int errorClass = status - HORIX_ERR_CLASS_BASE;
        switch (errorClass) {
            case 1: return "board error: unknown category";
            case 2: return "board error: unknown action";
            case 3: return "board error: request too short or reply too large";
            case 4: return "board error: no such PTP instance";
            case 5: return "board error: index out of range";
            default: return "board error class " + std::to_string(errorClass);
        }
    }
    return {};
}

}  // namespace lumetra
