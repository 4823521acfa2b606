#include "platform/OwnedSleep.h"

#include <coroutine>
#include <memory>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace quillar {

namespace {

// One sleep. Whichever ends it first (the timer or the owner's destruction)
// disconnects the other before the coroutine resumes, and the state goes with
// the coroutine's frame, so nothing calls back into memory that is gone.
struct SleepState
{
    SleepState(QObject *o, std::chrono::milliseconds d) : owner(o), duration(d) {}
    ~SleepState() { stop(); }
    SleepState(const SleepState &) = delete;
    SleepState &operator=(const SleepState &) = delete;
    SleepState(SleepState &&) = delete;
    SleepState &operator=(SleepState &&) = delete;

    void stop()
    {
        QObject::disconnect(elapsed);
        QObject::disconnect(ownerGone);
        timer.stop();
    }

    void finish(std::coroutine_handle<> waiter)
    {
        stop();
        // This state may be freed by the time resume() returns.
        waiter.resume();
    }

    QPointer<QObject> owner;
    std::chrono::milliseconds duration;
    QTimer timer;
    QMetaObject::Connection elapsed;
    QMetaObject::Connection ownerGone;
    bool fullTime = false;
};

class OwnedSleep
{
public:
    OwnedSleep(QObject *owner, std::chrono::milliseconds duration)
        : m_state(std::make_shared<SleepState>(owner, duration))
    {}

    [[nodiscard]] bool await_ready() const noexcept { return m_state->owner.isNull(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        SleepState *state = m_state.get();
        state->timer.setSingleShot(true);
        state->elapsed = QObject::connect(&state->timer, &QTimer::timeout, [state, waiter] {
            state->fullTime = true;
            state->finish(waiter);
        });
        state->ownerGone = QObject::connect(state->owner.data(), &QObject::destroyed,
                                            [state, waiter] { state->finish(waiter); });
        state->timer.start(state->duration);
    }

    [[nodiscard]] bool await_resume() const noexcept { return m_state->fullTime; }

private:
    std::shared_ptr<SleepState> m_state;
};

} // namespace

QCoro::Task<bool> sleepWhileAlive(QObject *owner, std::chrono::milliseconds duration)
{
    co_return co_await OwnedSleep(owner, duration);
}

} // namespace quillar
