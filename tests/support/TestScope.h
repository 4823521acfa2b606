#pragma once

// What every test function starts from: made in init() and dropped in cleanup().

#include "FakeNavigator.h"
#include "platform/MessageQueue.h"
#include "platform/Timings.h"

#include <QObject>
#include <QStringList>

namespace quillar::test {

// Takes down whatever message is on screen, and everything queued behind it.
inline void clearMessages()
{
    while (MessageQueue::instance()->showing()) {
        MessageQueue::instance()->dismiss();
    }
}

// The timings the test runs with, a fake navigator standing in for the app's and a message
// queue with nothing on screen. Dropping it puts back the real timings and no navigator.
class TestScope
{
public:
    explicit TestScope(const Timings &timings = Timings{})
    {
        setTimings(timings);
        Navigator::setInstance(&navigator);
        clearMessages();
    }
    ~TestScope()
    {
        Navigator::setInstance(nullptr);
        setTimings(Timings{});
    }
    TestScope(const TestScope &) = delete;
    TestScope &operator=(const TestScope &) = delete;

    FakeNavigator navigator;
};

// Every message the queue puts on screen, in order. Messages are made short so that a queued one
// follows quickly.
class MessageRecorder : public QObject
{
public:
    QStringList shown;

    MessageRecorder()
    {
        Timings t = timings();
        t.messageDuration = std::chrono::milliseconds(5);
        setTimings(t);
        connect(MessageQueue::instance(), &MessageQueue::currentChanged, this, [this] {
            if (MessageQueue::instance()->showing()) {
                shown.append(MessageQueue::instance()->current());
            }
        });
    }
};

} // namespace quillar::test
