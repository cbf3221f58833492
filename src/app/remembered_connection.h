// SPDX-License-Identifier: MIT
// The connection the window was last opened with, kept in the user's settings so that the
// choice dialog starts where the user left it. The settings file is the user's to edit (or
// break): every value read back is checked, and one that does not hold falls back to its
// default alone.
#pragma once

#include <string>

class QSettings;

namespace lumetra::ui {

struct RememberedConnection {
    int board = 0;     // 0..kMaxBoard, as lumetractl takes it
    int instance = 0;  // 0..kMaxInstance
    bool serial = false;
    std::string port;  // at most kMaxText bytes of valid UTF-8, no control characters; may be empty
    // "On another host (SSH)": the host and the module's words there ("0-0", a port's path),
    // each a text like the port's.
    bool onHost = false;
    std::string host;
    std::string hostModule;

    static constexpr int kMaxBoard = 9999;
    static constexpr int kMaxInstance = 255;
    static constexpr std::size_t kMaxText = 200;
};

// What `settings` remembers; defaults for what it does not or what does not hold.
RememberedConnection LoadRememberedConnection(const QSettings& settings);
// Keeps `choice` in `settings` and writes them out.
void StoreRememberedConnection(QSettings& settings, const RememberedConnection& choice);

}  // namespace lumetra::ui
