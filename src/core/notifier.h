// SPDX-License-Identifier: MIT
// Messages to the user go through one notifier so that front ends choose how to show them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

enum class NoticeIcon { None, Information, Error };

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Notify(std::string_view text, NoticeIcon icon) = 0;
};

// Writes each notice as one line to standard error (the command line's notifier).
class StderrNotifier final : public Notifier {
public:
    void Notify(std::string_view text, NoticeIcon icon) override;
};

// Shows nothing: for code whose caller reports the outcome itself.
class SilentNotifier final : public Notifier {
public:
    void Notify(std::string_view, NoticeIcon) override {}
};

// Keeps what was shown, for tests.
class RecordingNotifier final : public Notifier {
public:
    struct Notice {
        std::string text;
        NoticeIcon icon;
    };
    void Notify(std::string_view text, NoticeIcon icon) override {
        notices.push_back({std::string(text), icon});
    }
    std::vector<Notice> notices;
};

}  // namespace lumetra
