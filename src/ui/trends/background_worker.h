// SPDX-License-Identifier: MIT
// A thread of the window's own for work that would stall the GUI: statistics over a long span
// and writing an export. Never the connection's worker: a slow computation must not hold up
// the module's reads.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "connection_worker.h"

class QSocketNotifier;

namespace lumetra::ui {

class BackgroundWorker {
public:
    BackgroundWorker();
    // Stop(), then waits for the job in flight.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Runs `job()` on the thread after every job posted before it, then `done(result)` on the
    // application's thread while `context` lives. `job` must not touch widgets.
    template <class Job, class Done>
    void Post(QObject* context, Job job, Done done) {
        using Result = std::invoke_result_t<Job&>;
        static_assert(!std::is_void_v<Result>, "a background job returns what it made");
        // Counts the job until its result was handed over or dropped, wherever that happens.
        outstanding_->fetch_add(1, std::memory_order_acq_rel);
        std::shared_ptr<void> ticket(nullptr, [outstanding = outstanding_](void*) {
            outstanding->fetch_sub(1, std::memory_order_acq_rel);
        });
        QPointer<QObject> guard(context);
        Enqueue([job = std::move(job), done = std::move(done), guard, ticket, mailbox = mailbox_]() mutable {
            Result result = job();
            mailbox->Put([guard, ticket, done = std::move(done), result = std::move(result)]() mutable {
                if (guard) done(std::move(result));
            });
        });
    }

    // Drops the jobs not begun and hands over no more results. Never waits.
    void Stop();
    // Jobs posted whose result has not been handed over (or dropped) yet.
    int Outstanding() const { return outstanding_->load(std::memory_order_acquire); }
    // Goes on with the calling thread's events until every job posted so far has run and its
    // result has been handed over; false when `bound` passed first. For tests.
    bool Settle(std::chrono::milliseconds bound = std::chrono::seconds(60));

private:
    void Enqueue(std::function<void()> job);
    void Run();

    std::shared_ptr<std::atomic<int>> outstanding_ = std::make_shared<std::atomic<int>>(0);
    // Results reach the GUI thread as the connection worker's do: under a lock of the
    // program's own, woken through an event descriptor.
    std::shared_ptr<ConnectionWorker::Mailbox> mailbox_ = std::make_shared<ConnectionWorker::Mailbox>();
    std::unique_ptr<QSocketNotifier> wakeNotifier_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace lumetra::ui
