// The connection's I/O thread: order of jobs and results, results for windows that are gone,
// and a wait that keeps the caller's events going.
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "connection_worker.h"

using lumetra::ui::ConnectionWorker;

class ConnectionWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void resultsComeBackInTheOrderOfTheJobsOnTheCallersThread();
    void resultsForAContextThatIsGoneAreDropped();
    void awaitKeepsTheCallersEventsGoing();
};

void ConnectionWorkerTest::resultsComeBackInTheOrderOfTheJobsOnTheCallersThread() {
    ConnectionWorker worker;
    QObject context;
    std::vector<int> ran;  // written by the worker only
    std::vector<int> delivered;
    std::vector<bool> onCaller;
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 50; ++i) {
        worker.Post(
            &context,
            [&ran, i, caller] {
                ran.push_back(i);
                return std::this_thread::get_id() != caller ? i : -1;
            },
            [&](int r) {
                delivered.push_back(r);
                onCaller.push_back(std::this_thread::get_id() == caller);
            });
    }
    QVERIFY(worker.Settle());
    QCOMPARE(worker.Outstanding(), 0);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[static_cast<std::size_t>(i)] = i;
    QCOMPARE(ran, expected);
    QCOMPARE(delivered, expected);  // never -1: the jobs ran off the caller's thread
    QCOMPARE(onCaller, std::vector<bool>(50, true));
}

void ConnectionWorkerTest::resultsForAContextThatIsGoneAreDropped() {
    ConnectionWorker worker;
    auto context = std::make_unique<QObject>();
    std::atomic<bool> ran{false};
    bool delivered = false;
    std::atomic<bool> release{false};
    // The job waits until the window is gone, as a slow read outlives a closed window.
    worker.Post(context.get(), [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ran = true;
    }, [&delivered] { delivered = true; });
    context.reset();
    release = true;
    QVERIFY(worker.Settle());
    QVERIFY(ran);
    QVERIFY(!delivered);
    QCOMPARE(worker.Outstanding(), 0);
}

void ConnectionWorkerTest::awaitKeepsTheCallersEventsGoing() {
    ConnectionWorker worker;
    std::atomic<bool> release{false};
    int ticks = 0;
    QTimer ticker;
    // The caller's timer runs while the job waits; its third tick lets the job end.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 3) release = true;
    });
    ticker.start(1);
    const int result = worker.Await([&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 42;
    });
    QCOMPARE(result, 42);
    QVERIFY(ticks >= 3);
}

QTEST_MAIN(ConnectionWorkerTest)
#include "connection_worker_test.moc"
