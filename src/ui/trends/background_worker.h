// A thread of the window's own for work that would stall the GUI: statistics over a long span
// and writing an export. Never the connection's worker: a slow computation must not hold up
// the module's reads.
#pragma once

#include <QCoreApplication>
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
        outstanding_->fetch_add(1, std::memory_order_acq_rel);
        QPointer<QObject> guard(context);
        auto outstanding = outstanding_;
        auto delivering = delivering_;
        Enqueue([job = std::move(job), done = std::move(done), guard, outstanding, delivering]() mutable {
            Result result = job();
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) {
                outstanding->fetch_sub(1, std::memory_order_acq_rel);
                return;
            }
            QMetaObject::invokeMethod(
                app,
                [guard, outstanding, delivering, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard && delivering->load(std::memory_order_acquire)) done(std::move(result));
                    outstanding->fetch_sub(1, std::memory_order_acq_rel);
                },
                Qt::QueuedConnection);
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
    std::shared_ptr<std::atomic<bool>> delivering_ = std::make_shared<std::atomic<bool>>(true);
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace lumetra::ui
