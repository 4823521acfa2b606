// The navigator over a real navigation stack (NavigationStack.qml) in a real
// window: what a push completes with, popping by an object inside a screen,
// replacing, and several screens closing in one turn of the event loop.
#include "app/StackNavigator.h"
#include "platform/MemoryRelease.h"
#include "platform/Timings.h"
#include "StackWindow.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QScopeGuard>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// Runs a push to its end and keeps what it gave.
struct PushOutcome
{
    bool done = false;
    QVariant result;
};

QCoro::Task<> watch(QCoro::Task<QVariant> push, std::shared_ptr<PushOutcome> outcome)
{
    outcome->result = co_await std::move(push);
    outcome->done = true;
}

std::shared_ptr<PushOutcome> start(StackNavigator &navigator, const QString &title)
{
    auto outcome = std::make_shared<PushOutcome>();
    watch(navigator.push(QStringLiteral("PagePlaceholder"), {{QStringLiteral("title"), title}}),
          outcome);
    return outcome;
}

} // namespace

class NavigatorTest : public QObject
{
    Q_OBJECT

    StackWindow m_window;
    StackNavigator *m_navigator = nullptr;

    [[nodiscard]] int depth() const { return m_window.depth(); }
    [[nodiscard]] QQuickItem *top() const { return m_window.top(); }

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void init()
    {
        const QString failure = m_window.open({800, 600});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_navigator = m_window.navigator();
        QCOMPARE(depth(), 1);
    }

    void cleanup()
    {
        m_window.close();
        m_navigator = nullptr;
    }

    // A push completes, when its screen has left the stack, with what the
    // screen was popped with (nothing when popped without a value).
    void pushCompletesWithTheResult_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::newRow("a number") << QVariant(42);
        QTest::newRow("a text") << QVariant(QStringLiteral("chosen"));
        QTest::newRow("nothing") << QVariant();
    }
    void pushCompletesWithTheResult()
    {
        QFETCH(QVariant, result);
        const auto outcome = start(*m_navigator, QStringLiteral("First"));
        QCOMPARE(depth(), 2);
        QQuickItem *screen = top();
        QVERIFY(screen);
        QCOMPARE(screen->property("title").toString(), QStringLiteral("First"));

        QTest::qWait(50);
        QVERIFY(!outcome->done); // still on the stack

        m_navigator->pop(screen, result);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->result, result);
        QCOMPARE(depth(), 1);
    }

    // pop() takes any object inside a screen and closes that screen.
    void popByAnObjectInsideTheScreen()
    {
        const auto outcome = start(*m_navigator, QStringLiteral("Holder"));
        QQuickItem *screen = top();
        QVERIFY(screen);
        auto *inner = new QObject(screen->childItems().value(0));
        QCOMPARE(m_navigator->screenOf(inner), screen);

        m_navigator->pop(inner, QStringLiteral("from inside"));
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->result, QVariant(QStringLiteral("from inside")));
        QCOMPARE(depth(), 1);

        // An object outside every screen closes nothing.
        QObject stranger;
        QCOMPARE(m_navigator->screenOf(&stranger), nullptr);
        m_navigator->pop(&stranger, 1);
        QCOMPARE(depth(), 1);
    }

    // A replaced screen's push completes without a result; the new screen
    // takes its place and is tracked in turn.
    void replaceClosesTheReplacedScreen()
    {
        const auto outcome = start(*m_navigator, QStringLiteral("Old"));
        QQuickItem *old = top();
        m_navigator->replace(old, QStringLiteral("PagePlaceholder"),
                             {{QStringLiteral("title"), QStringLiteral("New")}});
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->result, QVariant());
        QCOMPARE(depth(), 2);
        QQuickItem *replacement = top();
        QVERIFY(replacement);
        QCOMPARE(replacement->property("title").toString(), QStringLiteral("New"));

        QVariant closedWith;
        connect(m_navigator, &StackNavigator::screenClosed, this,
                [&](QQuickItem *item, const QVariant &result) {
                    if (item == replacement) {
                        closedWith = result;
                    }
                });
        m_navigator->pop(replacement, 7);
        QTRY_COMPARE(closedWith, QVariant(7));
        QCOMPARE(depth(), 1);
    }

    // Two screens popped in one turn of the event loop: each push completes
    // once, with its own screen's result.
    void twoPopsInOnePass()
    {
        const auto lower = start(*m_navigator, QStringLiteral("Lower"));
        QQuickItem *lowerScreen = top();
        const auto upper = start(*m_navigator, QStringLiteral("Upper"));
        QQuickItem *upperScreen = top();
        QCOMPARE(depth(), 3);

        m_navigator->pop(upperScreen, QStringLiteral("upper"));
        m_navigator->pop(lowerScreen, QStringLiteral("lower"));
        QTRY_VERIFY(lower->done && upper->done);
        QCOMPARE(upper->result, QVariant(QStringLiteral("upper")));
        QCOMPARE(lower->result, QVariant(QStringLiteral("lower")));
        QCOMPARE(depth(), 1);
    }

    // Screens destroyed together (the whole stack going away) complete every
    // waiting push, and a later turn of the event loop touches nothing freed.
    void screensDestroyedTogether()
    {
        const auto first = start(*m_navigator, QStringLiteral("One"));
        const auto second = start(*m_navigator, QStringLiteral("Two"));
        const auto third = start(*m_navigator, QStringLiteral("Three"));
        QCOMPARE(depth(), 4);
        m_window.dropStack();
        QTRY_VERIFY(first->done && second->done && third->done);
        QCOMPARE(first->result, QVariant());
        QTest::qWait(20);
    }

    // closeAll() destroys every screen at once and only then resumes the
    // pushes that waited for them, each without a result.
    void closeAllDestroysScreensThenResumesPushes()
    {
        const auto lower = start(*m_navigator, QStringLiteral("Lower"));
        const QPointer<QQuickItem> lowerScreen = top();
        const auto upper = start(*m_navigator, QStringLiteral("Upper"));
        const QPointer<QQuickItem> upperScreen = top();
        QCOMPARE(depth(), 3);
        QVERIFY(lowerScreen && upperScreen);

        bool screensGoneFirst = false;
        connect(m_navigator, &StackNavigator::screenClosed, this,
                [&] { screensGoneFirst = !lower->done && !upper->done; });
        m_navigator->closeAll();
        QVERIFY(lowerScreen.isNull() && upperScreen.isNull());
        QVERIFY(screensGoneFirst);
        QVERIFY(lower->done && upper->done);
        QCOMPARE(lower->result, QVariant());
        QCOMPARE(upper->result, QVariant());
    }

    // Closing screens hands what they held back to the system once, a moment after the last
    // of them closes; nothing is released while they are open.
    void closingScreensReleasesMemoryOnce()
    {
        const Timings saved = timings();
        // A release that earlier cases scheduled has happened by now.
        QTest::qWait(static_cast<int>(saved.memoryRelease.count()) + 100);
        Timings shortened = saved;
        // Longer than the stack's pop transition, so both screens count as closing together.
        shortened.memoryRelease = std::chrono::milliseconds(800);
        setTimings(shortened);
        const auto restore = qScopeGuard([saved] { setTimings(saved); });

        const auto lower = start(*m_navigator, QStringLiteral("Lower"));
        QQuickItem *lowerScreen = top();
        const auto upper = start(*m_navigator, QStringLiteral("Upper"));
        QCOMPARE(depth(), 3);
        const int before = memory::releaseCount();
        QTest::qWait(300);
        QCOMPARE(memory::releaseCount(), before);

        // Closing the lower screen closes the one above it too.
        m_navigator->pop(lowerScreen);
        QTRY_VERIFY(lower->done && upper->done);
        QTRY_COMPARE(memory::releaseCount(), before + 1);
        QTest::qWait(1000);
        QCOMPARE(memory::releaseCount(), before + 1);
    }

    // A navigator destroyed with a screen still open completes its push at
    // once instead of leaving it suspended for good.
    void navigatorGoingCompletesOpenPushes()
    {
        const auto outcome = start(*m_navigator, QStringLiteral("Left open"));
        QCOMPARE(depth(), 2);
        m_window.dropNavigator();
        m_navigator = nullptr;
        QVERIFY(outcome->done);
        QCOMPARE(outcome->result, QVariant());
    }

    // Without a stack a push fails at once instead of waiting forever.
    void pushWithoutAStackFails()
    {
        StackNavigator detached;
        bool failed = false;
        [](StackNavigator &n, bool &f) -> QCoro::Task<> {
            try {
                co_await n.push(QStringLiteral("PagePlaceholder"));
            } catch (const std::exception &) {
                f = true;
            }
        }(detached, failed);
        QVERIFY(failed);
    }
};

QTEST_MAIN(NavigatorTest)
#include "tst_navigator.moc"
