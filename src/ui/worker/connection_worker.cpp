// The connection's I/O thread: a queue of jobs run one after the other.
#include "connection_worker.h"

#include <QCoreApplication>

namespace lumetra::ui {

ConnectionWorker::ConnectionWorker() : thread_([this] { Run(); }) {}

ConnectionWorker::~ConnectionWorker() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    thread_.join();
    // The dropped jobs (and their tickets) go here, on the owner's thread.
}

void ConnectionWorker::Enqueue(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

std::atomic<int>& ConnectionWorker::AllOutstanding() {
    static std::atomic<int> count{0};
    return count;
}

bool ConnectionWorker::SettleWhile(const std::function<bool()>& busy, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (busy()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Nothing to hand over yet: let the workers get on with it.
        if (busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ConnectionWorker::Settle(std::chrono::milliseconds bound) {
    return SettleWhile([this] { return Outstanding() > 0; }, bound);
}

bool ConnectionWorker::SettleAll(std::chrono::milliseconds bound) {
    return SettleWhile([] { return AllOutstanding().load(std::memory_order_acquire) > 0; }, bound);
}

void ConnectionWorker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) break;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

}  // namespace lumetra::ui
