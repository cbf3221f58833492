// The thread that owns one module connection: it opens the connection, does all of its I/O in
// the order it was asked for, hands each result back to the GUI thread as a queued call, and
// closes the connection, all on itself. The GUI thread never touches the connection.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "module_connection.h"

namespace lumetra::ui {

// What the GUI may know of the connection: fixed once it is open.
struct ConnectionFacts {
    bool open = false;        // there is a connection (it may still be down)
    std::string problem;      // why the open failed, or why the port is not open yet
    int status = 0;           // the open's status
    Capabilities abilities;
    std::string label;
    LinkWords words;
};

class ConnectionWorker {
public:
    using Opener = std::function<Opened()>;

    // Starts the thread, whose first job is `open`.
    explicit ConnectionWorker(Opener open);
    // Shutdown().
    ~ConnectionWorker();
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    // Waits for the open to have run (the first call only), then tells what came of it.
    const ConnectionFacts& Facts();
    bool Can(Capability c) { return Facts().abilities.Has(c); }

    // Runs `job(connection)` on the worker after every job posted before it, then
    // `done(result)` on the application's (GUI) thread, where `context` lives, in the order of
    // the jobs. When `context` is gone by then, or the worker was stopped, `done` is dropped.
    // `job` must not touch widgets. Nothing runs without an open connection.
    template <class Job, class Done>
    void Post(QObject* context, Job job, Done done) {
        using Result = std::invoke_result_t<Job&, ModuleConnection&>;
        auto ticket = std::make_shared<Ticket>(outstanding_);
        QPointer<QObject> guard(context);
        auto delivering = delivering_;
        Enqueue([job = std::move(job), done = std::move(done), ticket, guard, delivering](ModuleConnection& c) mutable {
            if constexpr (std::is_void_v<Result>) {
                job(c);
                Deliver(guard, delivering, [done = std::move(done), ticket]() mutable { done(); });
            } else {
                Result result = job(c);
                Deliver(guard, delivering, [done = std::move(done), result = std::move(result), ticket]() mutable {
                    done(std::move(result));
                });
            }
        });
    }
    template <class Job>
    void Post(Job job) {
        auto ticket = std::make_shared<Ticket>(outstanding_);
        Enqueue([job = std::move(job), ticket](ModuleConnection& c) mutable { job(c); });
    }

    // Drops the jobs not begun, takes no more, and hands over no more results; the call in
    // flight ends within its bound and then the thread closes the connection. Never waits.
    void Stop();
    // Stop(), then waits for the thread, which has closed the connection by then.
    void Shutdown();
    bool Stopped() const { return !delivering_->load(std::memory_order_acquire); }

    // Goes on with the calling thread's events until every job posted so far has run and its
    // result has been handed over: the windows then show everything asked of them. Gives up
    // after `bound`; returns whether it settled. For tests and unattended runs.
    bool Settle(std::chrono::milliseconds bound = std::chrono::seconds(60));

    // Jobs posted whose result has not been handed over yet (queued, running or on the way).
    int Outstanding() const { return outstanding_->load(std::memory_order_acquire); }

    // Settle for every worker of the process at once.
    static bool SettleAll(std::chrono::milliseconds bound = std::chrono::seconds(60));

private:
    using Job = std::function<void(ModuleConnection&)>;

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
    static void Deliver(const QPointer<QObject>& guard, const std::shared_ptr<std::atomic<bool>>& delivering, Fn fn) {
        // Windows live on the application's thread and are destroyed there, so that is where
        // the guard is looked at: from this thread the context could go between a look and
        // the post.
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) return;
        QMetaObject::invokeMethod(
            app,
            [guard, delivering, fn = std::move(fn)]() mutable {
                if (guard && delivering->load(std::memory_order_acquire)) fn();
            },
            Qt::QueuedConnection);
    }

    void Enqueue(Job job);
    void Run(Opener open);

    std::shared_ptr<std::atomic<int>> outstanding_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> delivering_ = std::make_shared<std::atomic<bool>>(true);
    std::promise<ConnectionFacts> opened_;
    std::shared_future<ConnectionFacts> facts_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace lumetra::ui
