// SPDX-License-Identifier: MIT
// The window's background thread: a queue of jobs, results handed back through a mailbox.
#include "background_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

namespace lumetra::ui {

// Runs posted jobs one at a time on a thread of its own: Post queues them through Enqueue, Run
// takes them from the front, and results go into the mailbox, which the socket notifier has
// emptied on the thread that built the worker. mutex_ guards jobs_ and stop_, which both threads
// use. Nothing clears stop_ once Stop has set it, so a stopped worker discards later jobs.
BackgroundWorker::BackgroundWorker() {
    if (QCoreApplication::instance() != nullptr && mailbox_->WakeFd() >= 0) {
        wakeNotifier_ = std::make_unique<QSocketNotifier>(mailbox_->WakeFd(), QSocketNotifier::Read);
        QObject::connect(wakeNotifier_.get(), &QSocketNotifier::activated, wakeNotifier_.get(),
                         [mailbox = mailbox_] { mailbox->RunArrived(); });
    } else {
        mailbox_->Close();
    }
    thread_ = std::thread([this] { Run(); });
}

BackgroundWorker::~BackgroundWorker() {
    Stop();
    if (thread_.joinable()) thread_.join();
    wakeNotifier_.reset();
}

void BackgroundWorker::Stop() {
    // Declared outside the locked block so that the jobs, with whatever they captured, are
    // destroyed after mutex_ is released.
    std::deque<std::function<void()>> dropped;  // their tickets go with them
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        dropped.swap(jobs_);
    }
    mailbox_->Close();
    wake_.notify_all();
}

void BackgroundWorker::Enqueue(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;  // the job and its ticket go here
    jobs_.push_back(std::move(job));
    wake_.notify_one();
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
        // Called without the lock, so Enqueue and Stop need not wait for a long job.
        job();
    }
}

bool BackgroundWorker::Settle(std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (Outstanding() > 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents can return at once when nothing is pending; the pause keeps this loop from
        // spinning.
        if (Outstanding() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace lumetra::ui
