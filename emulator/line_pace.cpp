// SPDX-License-Identifier: MIT
// Wire time of the serial line in both directions.
#include "line_pace.h"

#include <algorithm>
#include <limits>

namespace horixsim {

// Books the time bytes take on the line. For each direction it keeps the moment the line falls
// free, and new bytes start then or at their own time, whichever is later. Outgoing lines wait in
// a queue: Due shows what has crossed, Sent marks it as handed out, and NextNs tells when asking
// again pays.
int64_t LinePace::Receive(int64_t nowNs, size_t count) {
    int64_t start = std::max(nowNs, rxFreeNs_);
    rxFreeNs_ = start + static_cast<int64_t>(count) * byteNs_;
    return start;
}

void LinePace::Queue(std::string bytes, int64_t notBeforeNs) {
    if (bytes.empty()) return;
    int64_t start = std::max(notBeforeNs, txFreeNs_);
    txFreeNs_ = start + static_cast<int64_t>(bytes.size()) * byteNs_;
    out_.push_back({std::move(bytes), start});
}

std::string_view LinePace::Due(int64_t nowNs) const {
    if (out_.empty()) return {};
    const Line& l = out_.front();
    if (nowNs < l.startNs) return {};
    // The zero case also avoids a division by zero. Otherwise whole byte times count: at 86805 ns
    // a byte, 200000 ns give 2.
    size_t crossed = byteNs_ == 0 ? l.bytes.size()
                                  : static_cast<size_t>(std::min<int64_t>(
                                        (nowNs - l.startNs) / byteNs_, static_cast<int64_t>(l.bytes.size())));
    if (crossed <= l.sent) return {};
    return std::string_view(l.bytes).substr(l.sent, crossed - l.sent);
}

void LinePace::Sent(size_t n) {
    if (out_.empty()) return;
    Line& l = out_.front();
    l.sent += n;
    if (l.sent >= l.bytes.size()) out_.pop_front();
}

void LinePace::DropFront() {
    if (!out_.empty()) out_.pop_front();
}

int64_t LinePace::NextNs() const {
    if (out_.empty()) return std::numeric_limits<int64_t>::max();
    const Line& l = out_.front();
    return l.startNs + static_cast<int64_t>(l.sent + 1) * byteNs_;
}

}  // namespace horixsim
