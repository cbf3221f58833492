// SPDX-License-Identifier: MIT
// Texts of the connection as the windows show them.
#pragma once

#include <string>
#include <string_view>

namespace lumetra::ui {

struct ConnectionInfo {
    static constexpr std::size_t kTextMax = 254;  // texts of 255 characters with their NUL

    static std::string Cut(std::string_view text) {
        return std::string(text.substr(0, kTextMax));
    }
};

}  // namespace lumetra::ui
