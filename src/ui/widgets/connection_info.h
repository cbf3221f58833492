// What start-up hands to the main window (and through it to the board viewer).
#pragma once

#include <string>
#include <string_view>

#include "horix.h"

namespace lumetra {
class BoardConnection;
}

namespace lumetra::ui {

struct ConnectionInfo {
    static constexpr std::size_t kTextMax = 254;  // texts of 255 characters with their NUL

    HORIX_BoardObj* board = nullptr;  // null in serial mode
    int instance = 0;                 // PTP instance index
    std::string label;                // "%d-%d" of board and instance, or the port name
    std::string comPort;              // the serial port chosen
    bool serial = false;
    // Board mode: the shared connection that reopens the board after the library gave up on
    // it (owned by start-up); null in serial mode or when nobody reopens.
    lumetra::BoardConnection* connection = nullptr;

    static std::string Cut(std::string_view text) {
        return std::string(text.substr(0, kTextMax));
    }
};

}  // namespace lumetra::ui
