// The window's background thread: a queue of jobs, results handed back as queued calls.
#include "background_worker.h"

#include <QEventLoop>

namespace lumetra::ui {

BackgroundWorker::BackgroundWorker() : thread_([this] { Run(); }) {}

BackgroundWorker::~BackgroundWorker() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

void BackgroundWorker::Stop() {
    delivering_->store(false, std::memory_order_release);
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        dropped.swap(jobs_);
    }
    outstanding_->fetch_sub(static_cast<int>(dropped.size()), std::memory_order_acq_rel);
    wake_.notify_all();
}

void BackgroundWorker::Enqueue(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stop_) {
            jobs_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    outstanding_->fetch_sub(1, std::memory_order_acq_rel);
}

void BackgroundWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

bool BackgroundWorker::Settle(std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (Outstanding() > 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (Outstanding() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace lumetra::ui
