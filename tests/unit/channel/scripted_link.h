// SPDX-License-Identifier: MIT
// A link whose input arrives in the chunks a test chooses, and which keeps what was written.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "serial_link.h"

using lumetra::SerialLink;

class ScriptedLink : public SerialLink {
public:
    bool Open(std::string_view) override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    int Fd() const override { return -1; }

    int Write(const void* bytes, int count) override {
        if (!open_ || count <= 0) return 0;
        written.append(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
        return count;
    }
    // One queued chunk at a time: each chunk is what one read of the port would see.
    int QueuedInput() override { return open_ && !chunks.empty() ? static_cast<int>(chunks.front().size()) : 0; }
    int Read(void* dest, int max) override {
        if (!open_ || chunks.empty() || max <= 0) return 0;
        std::string& front = chunks.front();
        const std::size_t n = std::min(front.size(), static_cast<std::size_t>(max));
        std::memcpy(dest, front.data(), n);
        front.erase(0, n);
        if (front.empty()) chunks.pop_front();
        return static_cast<int>(n);
    }

    std::deque<std::string> chunks;
    std::string written;

private:
    bool open_ = true;
};
