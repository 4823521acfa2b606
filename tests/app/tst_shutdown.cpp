// What the app leaves behind when it ends. A sleep or a screen wait whose owner
// goes away ends at once, without waiting for a turn of the event loop, so no
// coroutine stays suspended (and its memory unfreed) once the program stops;
// and the app closes its screens, in order, before its engine goes.
#include "app/AppHost.h"
#include "app/StackNavigator.h"
#include "AppFacilities.h"
#include "FakeNavigator.h"
#include "platform/OwnedSleep.h"

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using namespace std::chrono_literals;

namespace {

struct SleepOutcome
{
    bool done = false;
    bool fullTime = false;
};

QCoro::Task<> sleepAndRecord(QObject *owner, std::chrono::milliseconds duration,
                             std::shared_ptr<SleepOutcome> outcome)
{
    outcome->fullTime = co_await sleepWhileAlive(owner, duration);
    outcome->done = true;
}

struct PushOutcome
{
    bool done = false;
    QVariant result;
    // The pushed screen, and whether it was already destroyed when the push resumed.
    QPointer<QQuickItem> screen;
    bool screenGoneAtResume = false;
};

QCoro::Task<> pushAndRecord(Navigator *navigator, QString screen,
                            std::shared_ptr<PushOutcome> outcome)
{
    outcome->result = co_await navigator->push(std::move(screen));
    outcome->screenGoneAtResume = outcome->screen.isNull();
    outcome->done = true;
}

} // namespace

class ShutdownTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() { test::installAppFacilities(dir, this); }

    // With its owner alive, the sleep lasts its time and says so.
    void sleepLastsItsTime()
    {
        QObject owner;
        const auto outcome = std::make_shared<SleepOutcome>();
        sleepAndRecord(&owner, 30ms, outcome);
        QVERIFY(!outcome->done);
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->fullTime);
    }

    // The owner's destruction ends the sleep inside the destruction itself, and
    // the timer it no longer needs fires into nothing afterwards.
    void sleepEndsWithItsOwner()
    {
        auto owner = std::make_unique<QObject>();
        const auto outcome = std::make_shared<SleepOutcome>();
        sleepAndRecord(owner.get(), 40ms, outcome);
        QVERIFY(!outcome->done);
        owner.reset();
        QVERIFY(outcome->done);
        QVERIFY(!outcome->fullTime);
        QTest::qWait(80);
        QVERIFY(!outcome->fullTime);
    }

    // An owner already gone: no wait at all.
    void sleepWithoutOwnerDoesNotWait()
    {
        QPointer<QObject> gone;
        {
            QObject owner;
            gone = &owner;
        }
        const auto outcome = std::make_shared<SleepOutcome>();
        sleepAndRecord(gone, 1h, outcome);
        QVERIFY(outcome->done);
        QVERIFY(!outcome->fullTime);
    }

    // The test navigator going away with screens open completes their pushes
    // without a result, and is no longer the app's navigator for what runs next.
    void fakeNavigatorGoingCompletesOpenPushes()
    {
        auto navigator = std::make_unique<test::FakeNavigator>();
        Navigator::setInstance(navigator.get());
        const auto first = std::make_shared<PushOutcome>();
        const auto second = std::make_shared<PushOutcome>();
        pushAndRecord(navigator.get(), QStringLiteral("DetailScreen"), first);
        pushAndRecord(navigator.get(), QStringLiteral("PlayerScreen"), second);
        navigator->close(0, 5);
        navigator.reset();
        QVERIFY(first->done && second->done);
        QCOMPARE(first->result, QVariant(5)); // closed before: keeps its result
        QCOMPARE(second->result, QVariant());
        QCOMPARE(Navigator::instance(), nullptr);
    }

    // The real app: screens still open when the host goes are destroyed first,
    // and only then do the pushes that waited for them resume.
    void appHostClosesItsScreensBeforeItGoes()
    {
        auto host = std::make_unique<AppHost>();
        QVERIFY(host->load());
        QSignalSpy started(host.get(), &AppHost::started);
        host->start();
        // Start-up may finish within start() itself when nothing it asks has to wait.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
        auto *stack = host->window()->findChild<QQuickItem *>(QStringLiteral("navigation-stack"));
        QVERIFY(stack != nullptr);
        auto *navigator = qobject_cast<StackNavigator *>(Navigator::instance());
        QVERIFY(navigator != nullptr);
        QCOMPARE(navigator->stack(), stack);

        const auto lower = std::make_shared<PushOutcome>();
        pushAndRecord(navigator, QStringLiteral("PagePlaceholder"), lower);
        lower->screen = stack->property("currentItem").value<QQuickItem *>();
        const auto upper = std::make_shared<PushOutcome>();
        pushAndRecord(navigator, QStringLiteral("PagePlaceholder"), upper);
        upper->screen = stack->property("currentItem").value<QQuickItem *>();
        QVERIFY(lower->screen && upper->screen && lower->screen != upper->screen);
        QCOMPARE(stack->property("depth").toInt(), 3);

        host.reset();
        QVERIFY(lower->done && upper->done);
        QVERIFY(lower->screenGoneAtResume);
        QVERIFY(upper->screenGoneAtResume);
        QCOMPARE(lower->result, QVariant());
        QCOMPARE(upper->result, QVariant());
    }
};

QTEST_MAIN(ShutdownTest)
#include "tst_shutdown.moc"
