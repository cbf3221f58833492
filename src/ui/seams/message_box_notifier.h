// SPDX-License-Identifier: MIT
// The desktop program's notifier: each notice becomes a modal message box.
#pragma once

#include "notifier.h"

namespace lumetra::ui {

class MessageBoxNotifier final : public Notifier {
public:
    // Shows `text` in a box titled "Lumetra" with an OK button; Error gives the error icon.
    void Notify(std::string_view text, NoticeIcon icon) override;
};

}  // namespace lumetra::ui
