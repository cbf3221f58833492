// The poller thread.
#include "target_poller.h"

namespace lumetra::exporter {

TargetPoller::TargetPoller(TargetSnapshot::Kind kind, std::string id, std::unique_ptr<TargetReader> reader,
                           std::chrono::milliseconds interval)
    : id_(std::move(id)), reader_(std::move(reader)), interval_(interval) {
    working_.kind = kind;
    working_.id = id_;
    for (const char* call : reader_->CallNames()) working_.readErrors[call] = 0;
    published_ = working_;
    thread_ = std::thread([this] { Run(); });
}

TargetPoller::~TargetPoller() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

TargetSnapshot TargetPoller::Snapshot() const {
    std::lock_guard lock(mutex_);
    return published_;
}

std::uint64_t TargetPoller::Cycles() const {
    std::lock_guard lock(mutex_);
    return cycles_;
}

void TargetPoller::Run() {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        reader_->ReadCycle(working_);
        {
            std::lock_guard lock(mutex_);
            published_ = working_;
            ++cycles_;
        }
        // A cycle that overran its interval (a stalled target) is followed by the next at once.
        next = std::max(next + interval_, std::chrono::steady_clock::now());
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
    }
}

}  // namespace lumetra::exporter
