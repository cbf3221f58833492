// SPDX-License-Identifier: MIT
// Standard-error notifier for programs without windows.
#include "notifier.h"

#include <cstdio>

namespace lumetra {

void StderrNotifier::Notify(std::string_view text, NoticeIcon) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace lumetra
