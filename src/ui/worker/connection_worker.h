// SPDX-License-Identifier: MIT
// The thread that owns one module connection: it opens the connection, does all of its I/O in
// the order it was asked for, hands each result back to the GUI thread as a queued call, and
// closes the connection, all on itself. The GUI thread never touches the connection.
#pragma once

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

class QSocketNotifier;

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
        Enqueue([job = std::move(job), done = std::move(done), ticket, guard, mailbox = mailbox_](ModuleConnection& c) mutable {
            if constexpr (std::is_void_v<Result>) {
                job(c);
                mailbox->Put([done = std::move(done), ticket, guard]() mutable {
                    if (guard) done();
                });
            } else {
                Result result = job(c);
                mailbox->Put([done = std::move(done), result = std::move(result), ticket, guard]() mutable {
                    if (guard) done(std::move(result));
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
    bool Stopped() const { return mailbox_->Closed(); }

    // Goes on with the calling thread's events until every job posted so far has run and its
    // result has been handed over: the windows then show everything asked of them. Gives up
    // after `bound`; returns whether it settled. For tests and unattended runs.
    bool Settle(std::chrono::milliseconds bound = std::chrono::seconds(60));

    // Jobs posted whose result has not been handed over yet (queued, running or on the way).
    int Outstanding() const { return outstanding_->load(std::memory_order_acquire); }

    // Settle for every worker of the process at once.
    static bool SettleAll(std::chrono::milliseconds bound = std::chrono::seconds(60));

    // Results on their way from the worker to the GUI thread. The worker never touches a Qt
    // object: it puts a result here under the mailbox's own lock and wakes the GUI thread
    // through an event descriptor, whose notifier lives on the GUI thread. Every hand-over is
    // thus ordered by a lock the program owns.
    class Mailbox {
    public:
        Mailbox();
        ~Mailbox();
        Mailbox(const Mailbox&) = delete;
        Mailbox& operator=(const Mailbox&) = delete;
        // On the worker: a result to run on the GUI thread, in order. Dropped once closed.
        void Put(std::function<void()> result);
        // On the GUI thread: runs what has arrived, unless closed.
        void RunArrived();
        // No more results run; those waiting are dropped.
        void Close();
        bool Closed() const;
        int WakeFd() const { return wakeFd_; }

    private:
        mutable std::mutex mutex_;
        std::deque<std::function<void()>> arrived_;
        bool closed_ = false;
        int wakeFd_ = -1;
    };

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

    void Enqueue(Job job);
    void Run(Opener open);

    std::shared_ptr<std::atomic<int>> outstanding_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
    std::unique_ptr<QSocketNotifier> wake_notifier_;
    std::promise<ConnectionFacts> opened_;
    std::shared_future<ConnectionFacts> facts_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace lumetra::ui
