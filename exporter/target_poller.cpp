// SPDX-License-Identifier: MIT
// The poller thread.
#include "target_poller.h"

#include <cstdio>

namespace lumetra::exporter {
namespace {

void LogToStderr(const std::string& line) {
    std::fprintf(stderr, "lumetra-exporter: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

TargetPoller::TargetPoller(TargetSnapshot::Kind kind, std::string id, std::unique_ptr<TargetReader> reader,
                           std::chrono::milliseconds interval, PollerHooks hooks)
    : id_(std::move(id)), reader_(std::move(reader)), interval_(interval), hooks_(std::move(hooks)) {
    if (!hooks_.log) hooks_.log = LogToStderr;
    working_.kind = kind;
    working_.id = id_;
    for (const char* call : reader_->CallNames()) working_.readErrors[call] = 0;
    published_ = working_;
    thread_ = std::thread([this] { Run(); });
}

TargetPoller::~TargetPoller() {
    RequestStop();
    thread_.join();
}

void TargetPoller::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

TargetSnapshot TargetPoller::Snapshot() const {
    std::lock_guard lock(mutex_);
    return published_;
}

std::uint64_t TargetPoller::Cycles() const {
    std::lock_guard lock(mutex_);
    return cycles_;
}

std::string TargetPoller::TargetName(TargetSnapshot::Kind kind, const std::string& id) {
    return (kind == TargetSnapshot::Kind::Board ? "board " : "serial port ") + id;
}

void TargetPoller::LogTransition(const std::map<std::string, std::uint64_t>& errorsBefore) {
    const bool up = working_.up;
    // The first cycle says only a target that is down; later ones say every change.
    if (wasUp_ == up || (!wasUp_ && up)) {
        wasUp_ = up;
        return;
    }
    wasUp_ = up;
    const std::string name = TargetName(working_.kind, working_.id);
    if (up) {
        // A target read through lumetrad is back when lumetrad is: say which came back.
        hooks_.log(name + " is up again" + (working_.via == "lumetrad" ? " via lumetrad" : ""));
        return;
    }
    std::string reason;
    for (const auto& [call, count] : working_.readErrors) {
        const auto before = errorsBefore.find(call);
        if (before != errorsBefore.end() && before->second == count) continue;
        if (!reason.empty()) reason += "; ";
        const auto told = working_.lastFailures.find(call);
        reason += told != working_.lastFailures.end() ? told->second : call + " failed";
        if (hooks_.explain)
            if (const std::string more = hooks_.explain(call); !more.empty()) reason += " (" + more + ")";
    }
    hooks_.log(name + " is down: " + (reason.empty() ? "the read cycle did not complete" : reason));
}

void TargetPoller::Run() {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        const auto errorsBefore = working_.readErrors;
        reader_->ReadCycle(working_);
        LogTransition(errorsBefore);
        // A cycle that reached the target served values or was up; one that lost it served none.
        const bool reached = working_.up || working_.HasValues();
        const auto events = events_.Apply(working_.events, reached);
        {
            std::lock_guard lock(mutex_);
            published_ = working_;
            published_.events = events;
            ++cycles_;
        }
        // A cycle that overran its interval (a stalled target) is followed by the next at once.
        next = std::max(next + interval_, std::chrono::steady_clock::now());
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
    }
}

}  // namespace lumetra::exporter
