// SPDX-License-Identifier: MIT
// The connection's own thread: the connection opened, used and closed there only; order of
// jobs and results; results for windows that are gone; a stop that drops queued work.
#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "connection_worker.h"

using lumetra::ui::ConnectionWorker;

namespace {

// A connection that notes the thread of everything done to it.
class ThreadNotingConnection final : public lumetra::ModuleConnection {
public:
    // Kept outside the connection and shared with the test, because the closing and destruction it
    // records can only be read once the connection is gone. The vectors hold one thread id per
    // event, so their sizes also count the events.
    struct Log {
        std::mutex mutex;
        std::vector<std::thread::id> made, used, closed, destroyed;
    };
    explicit ThreadNotingConnection(std::shared_ptr<Log> log) : log_(std::move(log)) { Note(log_->made); }
    ~ThreadNotingConnection() override { Note(log_->destroyed); }

    lumetra::Capabilities Abilities() const override { return {lumetra::Capability::ReadsOnRequest}; }
    std::string Label() const override { return "fake"; }
    lumetra::LinkWords Words() const override { return {"Fake line", "never"}; }
    lumetra::Outcome Read(lumetra::ReadId, lumetra::ModuleRecords&) override { return Used(); }
    lumetra::Outcome Write(lumetra::WriteId, const lumetra::ModuleRecords&) override { return Used(); }
    lumetra::Outcome Run(lumetra::ModuleCommand) override { return Used(); }
    bool Lost() const override { return false; }
    // The connection never reports itself lost and always recovers as sound, so no reopening adds
    // to the counts.
    lumetra::LinkStep Recover() override { return lumetra::LinkStep::Sound; }
    // Noted apart from the destructor, so a test can tell that the connection was closed and not
    // merely deleted.
    lumetra::Outcome Close() override {
        Note(log_->closed);
        return lumetra::Outcome::Done(lumetra::Transport::Serial);
    }

private:
    // Read, Write and Run all pass through here, so each call counts as one use and succeeds.
    lumetra::Outcome Used() {
        Note(log_->used);
        return lumetra::Outcome::Done(lumetra::Transport::Serial);
    }
    void Note(std::vector<std::thread::id>& where) {
        // The notes may come from different threads, since finding that out is the purpose of the
        // log.
        std::lock_guard<std::mutex> lock(log_->mutex);
        where.push_back(std::this_thread::get_id());
    }
    std::shared_ptr<Log> log_;
};

// The connection is made when the worker calls the returned function, not when this one is called,
// so the constructor notes the opening thread. Capturing the pointer by value keeps the log alive
// as long as the opener.
ConnectionWorker::Opener FakeOpener(std::shared_ptr<ThreadNotingConnection::Log> log) {
    return [log] { return lumetra::Opened{std::make_unique<ThreadNotingConnection>(log), {}, 0}; };
}

}  // namespace

class ConnectionWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void theConnectionLivesOnTheWorkerOnly();
    void resultsComeBackInTheOrderOfTheJobsOnTheCallersThread();
    void resultsForAContextThatIsGoneAreDropped();
    void aStopDropsQueuedJobsAndDeliversNothingMore();
    void aFailedOpenIsToldAndRunsNothing();
};

void ConnectionWorkerTest::theConnectionLivesOnTheWorkerOnly() {
    auto log = std::make_shared<ThreadNotingConnection::Log>();
    {
        // The inner scope ends the worker before the log is read. Only then are the closing and
        // the destruction in it.
        ConnectionWorker worker(FakeOpener(log));
        // There is no Settle() before this, so the facts must already tell of the finished open
        // right after construction.
        QVERIFY(worker.Facts().open);
        QCOMPARE(worker.Facts().label, std::string("fake"));
        QVERIFY(worker.Can(lumetra::Capability::ReadsOnRequest));
        for (int i = 0; i < 5; ++i)
            worker.Post([](lumetra::ModuleConnection& c) {
                lumetra::ModuleRecords r;
                c.Read(lumetra::ReadId::Unit, r);
            });
        // Waits for all five jobs, so the count below does not depend on how far the worker got
        // before its end.
        QVERIFY(worker.Settle());
    }
    const std::thread::id gui = std::this_thread::get_id();
    QCOMPARE(log->made.size(), std::size_t{1});
    QCOMPARE(log->used.size(), std::size_t{5});
    QCOMPARE(log->closed.size(), std::size_t{1});
    QCOMPARE(log->destroyed.size(), std::size_t{1});
    const std::thread::id worker = log->made.front();
    // The opening thread is the reference for all the others, so it must first be shown not to be
    // the test's own.
    QVERIFY(worker != gui);
    for (const auto& id : log->used) QVERIFY(id == worker);
    QVERIFY(log->closed.front() == worker);
    QVERIFY(log->destroyed.front() == worker);
}

void ConnectionWorkerTest::resultsComeBackInTheOrderOfTheJobsOnTheCallersThread() {
    ConnectionWorker worker(FakeOpener(std::make_shared<ThreadNotingConnection::Log>()));
    QObject context;
    std::vector<int> ran;  // written by the worker only
    std::vector<int> delivered;
    std::vector<bool> onCaller;
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 50; ++i) {
        worker.Post(
            &context,
            [&ran, i, caller](lumetra::ModuleConnection&) {
                // The job's return value carries its number to the callback, or -1 if it ran on
                // the caller's thread. One comparison of the delivered list then checks both order
                // and thread.
                ran.push_back(i);
                return std::this_thread::get_id() != caller ? i : -1;
            },
            [&](int r) {
                delivered.push_back(r);
                onCaller.push_back(std::this_thread::get_id() == caller);
            });
    }
    // The results are compared straight afterwards, so Settle() must have delivered the callbacks
    // too and not just run the jobs.
    QVERIFY(worker.Settle());
    QCOMPARE(worker.Outstanding(), 0);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[static_cast<std::size_t>(i)] = i;
    QCOMPARE(ran, expected);
    QCOMPARE(delivered, expected);  // never -1: the jobs ran off the caller's thread
    QCOMPARE(onCaller, std::vector<bool>(50, true));
}

void ConnectionWorkerTest::resultsForAContextThatIsGoneAreDropped() {
    ConnectionWorker worker(FakeOpener(std::make_shared<ThreadNotingConnection::Log>()));
    auto context = std::make_unique<QObject>();
    // These flags are atomic because the job and the test touch them from two threads. The plain
    // delivered flag would be written by the callback, which belongs to the caller's thread.
    std::atomic<bool> ran{false};
    bool delivered = false;
    std::atomic<bool> release{false};
    // The job waits until the window is gone, as a slow read outlives a closed window.
    worker.Post(
        context.get(),
        [&](lumetra::ModuleConnection&) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ran = true;
        },
        [&delivered] { delivered = true; });
    // The context goes before the job is released, so the result is certain to find its receiver
    // gone. Settle() must still return, and the dropped result must not stay counted as
    // outstanding.
    context.reset();
    release = true;
    QVERIFY(worker.Settle());
    QVERIFY(ran);
    QVERIFY(!delivered);
    QCOMPARE(worker.Outstanding(), 0);
}

void ConnectionWorkerTest::aStopDropsQueuedJobsAndDeliversNothingMore() {
    auto log = std::make_shared<ThreadNotingConnection::Log>();
    ConnectionWorker worker(FakeOpener(log));
    QObject context;
    // The test waits for started before it stops the worker. Otherwise the stop could come before
    // the first job had begun, and no call would be in flight.
    std::atomic<bool> started{false}, release{false};
    int delivered = 0;
    // The first job stands for a call in flight on a hung board; the rest wait behind it.
    worker.Post(
        &context,
        [&](lumetra::ModuleConnection&) {
            started = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&delivered] { ++delivered; });
    // Each of these ten jobs would note a use if it ran, so an empty used list at the end proves
    // that none did.
    for (int i = 0; i < 10; ++i)
        worker.Post(&context, [](lumetra::ModuleConnection& c) {
            lumetra::ModuleRecords r;
            return c.Read(lumetra::ReadId::Unit, r).Ok();
        }, [&delivered](bool) { ++delivered; });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The first job is still looping here, and release is set only later. Stop() must therefore
    // return without waiting for it, or the test would hang.
    worker.Stop();
    QVERIFY(worker.Stopped());
    // Posts after the stop are not taken.
    worker.Post(&context, [](lumetra::ModuleConnection&) {}, [&delivered] { ++delivered; });
    // Set before Shutdown(), because the job in flight loops until it sees this and the worker's
    // thread cannot finish before then.
    release = true;
    worker.Shutdown();
    // Gives any result still in the event queue its chance to arrive, so a zero count means
    // dropped and not just pending.
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 0);
    QCOMPARE(log->used.size(), std::size_t{0});
    // A stop skips the jobs but not the closing, which still happens once.
    QCOMPARE(log->closed.size(), std::size_t{1});
    QCOMPARE(worker.Outstanding(), 0);
}

void ConnectionWorkerTest::aFailedOpenIsToldAndRunsNothing() {
    // The opener returns no connection, only a text and a status, and both must reach Facts()
    // unchanged.
    ConnectionWorker worker([] { return lumetra::Opened{nullptr, "no such board", 14}; });
    QVERIFY(!worker.Facts().open);
    QCOMPARE(worker.Facts().problem, std::string("no such board"));
    QCOMPARE(worker.Facts().status, 14);
    bool ran = false;
    QObject context;
    // With no connection to hand over, the job is never called. Settle() still succeeds, so a
    // caller is not left waiting for it.
    worker.Post(&context, [&ran](lumetra::ModuleConnection&) { ran = true; }, [] {});
    QVERIFY(worker.Settle());
    QVERIFY(!ran);
}

QTEST_MAIN(ConnectionWorkerTest)
#include "connection_worker_test.moc"
