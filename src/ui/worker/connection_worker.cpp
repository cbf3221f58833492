// SPDX-License-Identifier: MIT
// The connection's own thread: open, a queue of jobs run one after the other, close.
#include "connection_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lumetra::ui {

ConnectionWorker::Mailbox::Mailbox() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ConnectionWorker::Mailbox::~Mailbox() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ConnectionWorker::Mailbox::Put(std::function<void()> result) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;  // the result (and its ticket) goes here, on the worker
        arrived_.push_back(std::move(result));
    }
    // A counter that cannot take more is already waking the GUI thread.
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) return;
}

void ConnectionWorker::Mailbox::RunArrived() {
    // Resets the wake counter; nothing to read means another pass took the results already.
    std::uint64_t count = 0;
    if (wakeFd_ >= 0 && ::read(wakeFd_, &count, sizeof count) < 0) count = 0;
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(arrived_);
    }
    while (!ready.empty()) {
        std::function<void()> result = std::move(ready.front());
        ready.pop_front();
        // A result may end the window (and close the mailbox): the rest are then dropped.
        if (!Closed()) result();
    }
}

void ConnectionWorker::Mailbox::Close() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    dropped.swap(arrived_);
}

bool ConnectionWorker::Mailbox::Closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

ConnectionWorker::ConnectionWorker(Opener open) : facts_(opened_.get_future().share()) {
    // Results are run on the thread that made the worker (the GUI thread), when it has an
    // event loop to run them; without one they are dropped.
    if (QCoreApplication::instance() != nullptr && mailbox_->WakeFd() >= 0) {
        wake_notifier_ = std::make_unique<QSocketNotifier>(mailbox_->WakeFd(), QSocketNotifier::Read);
        QObject::connect(wake_notifier_.get(), &QSocketNotifier::activated, wake_notifier_.get(),
                         [mailbox = mailbox_] { mailbox->RunArrived(); });
    } else {
        mailbox_->Close();
    }
    thread_ = std::thread([this, open = std::move(open)]() mutable { Run(std::move(open)); });
}

ConnectionWorker::~ConnectionWorker() { Shutdown(); }

const ConnectionFacts& ConnectionWorker::Facts() { return facts_.get(); }

void ConnectionWorker::Stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        dropped.swap(jobs_);
    }
    mailbox_->Close();
    wake_.notify_all();
    // The dropped jobs (and their tickets) go here, on the caller's thread.
}

void ConnectionWorker::Shutdown() {
    Stop();
    if (thread_.joinable()) thread_.join();
    wake_notifier_.reset();
}

void ConnectionWorker::Enqueue(Job job) {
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

void ConnectionWorker::Run(Opener open) {
    // The connection is made, used and closed here only.
    std::unique_ptr<ModuleConnection> connection;
    {
        Opened opened = open ? open() : Opened{};
        ConnectionFacts facts;
        facts.problem = opened.problem;
        facts.status = opened.status;
        connection = std::move(opened.connection);
        if (connection) {
            facts.open = true;
            facts.abilities = connection->Abilities();
            facts.label = connection->Label();
            facts.words = connection->Words();
        }
        opened_.set_value(std::move(facts));
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        if (connection) job(*connection);
        job = nullptr;
        lock.lock();
    }
    lock.unlock();
    if (connection) connection->Close();
    connection.reset();
}

}  // namespace lumetra::ui
