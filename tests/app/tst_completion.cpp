// The one-shot completion that coroutines await: inline, queued and immediate resumes, several
// waiters, a wait with a time limit, a completion kept for a later wait, a waiter destroyed while
// it waits, and the end of a wait with its owner.
#include "platform/Completion.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QtTest>
#include <vector>

using namespace quillar;

namespace {

struct Seen
{
    bool resumed = false;
    int value = 0;
    std::optional<int> timed; // for waitFor
    bool timedResumed = false;
};

QCoro::Task<> waitOn(Completion<int> completion, std::shared_ptr<Seen> seen)
{
    seen->value = co_await completion;
    seen->resumed = true;
}

QCoro::Task<> waitWithLimit(Completion<int> completion, std::chrono::milliseconds limit,
                            std::shared_ptr<Seen> seen)
{
    seen->timed = co_await completion.waitFor(limit);
    seen->timedResumed = true;
}

// A coroutine the test can destroy while it waits (a QCoro task lets its coroutine run on).
struct Frame
{
    struct promise_type
    {
        Frame get_return_object()
        {
            return Frame{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

Frame waitInFrame(Completion<int> completion, std::shared_ptr<Seen> seen)
{
    seen->value = co_await completion;
    seen->resumed = true;
}

} // namespace

class TestCompletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void completeResumesEveryWaiterInline()
    {
        Completion<int> done;
        auto first = std::make_shared<Seen>();
        auto second = std::make_shared<Seen>();
        QCoro::Task<> a = waitOn(done, first);
        QCoro::Task<> b = waitOn(done, second);
        QVERIFY(!first->resumed && !second->resumed);
        done.complete(7);
        QVERIFY(first->resumed && second->resumed); // inside the call
        QCOMPARE(first->value, 7);
        QCOMPARE(second->value, 7);
        done.complete(8); // only the first completion counts
        QCOMPARE(done.result(), 7);
    }

    void aCompletionBeforeTheWaitIsKept()
    {
        Completion<int> done;
        done.complete(3);
        auto seen = std::make_shared<Seen>();
        QCoro::Task<> a = waitOn(done, seen);
        QVERIFY(seen->resumed);
        QCOMPARE(seen->value, 3);
    }

    void completeQueuedResumesAtTheNextTurn()
    {
        Completion<int> done;
        auto seen = std::make_shared<Seen>();
        QCoro::Task<> a = waitOn(done, seen);
        done.completeQueued(5);
        QVERIFY(done.isComplete());
        QVERIFY(!seen->resumed);
        QTRY_VERIFY(seen->resumed);
        QCOMPARE(seen->value, 5);
    }

    void resumeNowOvertakesAQueuedResume()
    {
        Completion<int> done;
        auto seen = std::make_shared<Seen>();
        QCoro::Task<> a = waitOn(done, seen);
        done.completeQueued(5);
        done.resumeNow(9); // the queued value stays; the waiter runs now
        QVERIFY(seen->resumed);
        QCOMPARE(seen->value, 5);
        QCoreApplication::processEvents(); // the queued resume finds nobody
        QCOMPARE(seen->value, 5);

        Completion<int> abandoned;
        auto other = std::make_shared<Seen>();
        QCoro::Task<> b = waitOn(abandoned, other);
        abandoned.resumeNow(-1);
        QVERIFY(other->resumed);
        QCOMPARE(other->value, -1);
    }

    void aDestroyedWaiterIsNotResumed()
    {
        Completion<int> done;
        auto seen = std::make_shared<Seen>();
        Frame frame = waitInFrame(done, seen);
        QVERIFY(!frame.handle.done());
        frame.handle.destroy(); // while it waits
        done.complete(1);
        QVERIFY(!seen->resumed);
    }

    void waitForGivesTheValueOrNothing_data()
    {
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("completeFirst");
        QTest::newRow("completed within the limit") << 60000 << true;
        QTest::newRow("the limit runs out") << 20 << false;
    }

    void waitForGivesTheValueOrNothing()
    {
        QFETCH(int, limitMs);
        QFETCH(bool, completeFirst);
        Completion<int> done;
        auto seen = std::make_shared<Seen>();
        QCoro::Task<> a = waitWithLimit(done, std::chrono::milliseconds(limitMs), seen);
        QVERIFY(!seen->timedResumed);
        if (completeFirst) {
            done.complete(4);
            QVERIFY(seen->timedResumed);
            QCOMPARE(seen->timed, std::optional<int>(4));
        } else {
            QTRY_VERIFY(seen->timedResumed);
            QVERIFY(!seen->timed.has_value());
            done.complete(4); // too late: changes nothing for the waiter
            QVERIFY(!seen->timed.has_value());
        }
        QCoreApplication::processEvents(); // the timer of the wait goes
    }

    void completeOnDestroyedEndsTheWait()
    {
        Completion<int> done;
        auto owner = std::make_unique<QObject>();
        done.completeOnDestroyed(owner.get(), -2);
        auto seen = std::make_shared<Seen>();
        QCoro::Task<> a = waitOn(done, seen);
        owner.reset();
        QVERIFY(seen->resumed);
        QCOMPARE(seen->value, -2);

        // Completed first: the owner's end changes nothing.
        Completion<int> first;
        auto another = std::make_unique<QObject>();
        first.completeOnDestroyed(another.get(), -2);
        first.complete(6);
        another.reset();
        QCOMPARE(first.result(), 6);
    }
};

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"
