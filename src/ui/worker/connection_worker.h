// One thread per connection that does the connection's I/O in the order it was asked for, and
// hands each result back to the GUI thread as a queued call.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace lumetra::ui {

class ConnectionWorker {
public:
    ConnectionWorker();
    // Jobs not begun are dropped; the one running is waited for.
    ~ConnectionWorker();
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    // Runs `job` on the worker after every job posted before it, then `done(result)` on the
    // application's (GUI) thread, where `context` lives, in the order of the jobs. When
    // `context` is gone by then, `done` is dropped. `job` must not touch widgets; `context` may
    // be null when nothing needs the result.
    template <class Job, class Done>
    void Post(QObject* context, Job job, Done done) {
        using Result = std::invoke_result_t<Job&>;
        auto ticket = std::make_shared<Ticket>(outstanding_);
        QPointer<QObject> guard(context);
        Enqueue([job = std::move(job), done = std::move(done), ticket, guard]() mutable {
            if constexpr (std::is_void_v<Result>) {
                job();
                Deliver(guard, [done = std::move(done), ticket]() mutable { done(); });
            } else {
                Result result = job();
                Deliver(guard, [done = std::move(done), result = std::move(result), ticket]() mutable {
                    done(std::move(result));
                });
            }
        });
    }
    template <class Job>
    void Post(Job job) {
        auto ticket = std::make_shared<Ticket>(outstanding_);
        Enqueue([job = std::move(job), ticket]() mutable { job(); });
    }

    // Runs `job` on the worker and returns its result. Meanwhile the calling thread goes on
    // with its events (repaints, timers, input), so a window that waits here stays alive.
    template <class Job>
    auto Await(Job job) -> std::invoke_result_t<Job&> {
        using Result = std::invoke_result_t<Job&>;
        QEventLoop loop;
        bool finished = false;
        if constexpr (std::is_void_v<Result>) {
            Post(&loop, std::move(job), [&] {
                finished = true;
                loop.quit();
            });
            if (!finished) loop.exec();
        } else {
            std::optional<Result> out;
            Post(&loop, std::move(job), [&](Result r) {
                out = std::move(r);
                finished = true;
                loop.quit();
            });
            if (!finished) loop.exec();
            return std::move(*out);
        }
    }

    // Goes on with the calling thread's events until every job posted so far has run and its
    // result has been handed over: the windows then show everything asked of them. Gives up
    // after `bound`; returns whether it settled.
    bool Settle(std::chrono::milliseconds bound = std::chrono::seconds(60));

    // Jobs posted whose result has not been handed over yet (queued, running or on the way).
    int Outstanding() const { return outstanding_->load(std::memory_order_acquire); }

    // Settle for every worker of the process at once.
    static bool SettleAll(std::chrono::milliseconds bound = std::chrono::seconds(60));

private:
    // Counts a job from posting until its result was handed over or dropped.
    struct Ticket {
        explicit Ticket(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) {
            count_->fetch_add(1, std::memory_order_acq_rel);
            AllOutstanding().fetch_add(1, std::memory_order_acq_rel);
        }
        ~Ticket() {
            count_->fetch_sub(1, std::memory_order_acq_rel);
            AllOutstanding().fetch_sub(1, std::memory_order_acq_rel);
        }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        std::shared_ptr<std::atomic<int>> count_;
    };

    static std::atomic<int>& AllOutstanding();
    static bool SettleWhile(const std::function<bool()>& busy, std::chrono::milliseconds bound);

    template <class Fn>
    static void Deliver(const QPointer<QObject>& guard, Fn fn) {
        // Windows live on the application's thread and are destroyed there, so that is where
        // the guard is looked at: from this thread the context could go between a look and
        // the post.
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) return;
        QMetaObject::invokeMethod(
            app,
            [guard, fn = std::move(fn)]() mutable {
                if (guard) fn();
            },
            Qt::QueuedConnection);
    }

    void Enqueue(std::function<void()> job);
    void Run();

    std::shared_ptr<std::atomic<int>> outstanding_ = std::make_shared<std::atomic<int>>(0);
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace lumetra::ui
