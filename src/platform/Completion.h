#pragma once

// Qt's headers come first: moc cannot read <coroutine> right after <chrono>.
// clang-format off
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
// clang-format on

namespace quillar {

// A one-shot result that coroutines on the UI thread await: the end of a libmpv request, the
// close of a pushed screen, the outcome of an open, the media engine's libraries being loaded.
//
// Copies share one state, and so do the side that completes and every coroutine that waits:
// neither can touch memory the other has freed. A completion after a waiting coroutine is gone
// does nothing for it; a completion before anyone waits is kept, and a later wait does not
// suspend. Only the first completion counts. A waiter destroyed while it waits is forgotten.
//
// QCoro 0.8 has no such primitive, and awaiting a signal would never end if its sender were
// deleted first: a coroutine awaits a Completion it holds itself, never an object of someone
// else's.
// The value of a completion that only says that something has ended.
struct Done
{
};

template<typename T = Done> class Completion
{
    struct State
    {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    [[nodiscard]] bool isComplete() const { return m_state->value.has_value(); }
    bool isDone() const { return isComplete(); }
    // The value; only once complete.
    const T &result() const { return *m_state->value; }

    // Completes with `value` and resumes every waiter inside this call.
    void complete(T value = T()) const
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        resumeWaiters(m_state);
    }

    // Completes with `value`; the waiters resume at the next turn of the event loop, never
    // inside the code that completed.
    void completeQueued(T value = T()) const
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        if (m_state->waiters.empty())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [state = m_state] { resumeWaiters(state); },
            Qt::QueuedConnection);
    }

    // For a completer that goes away with the wait still open (the app quitting, a test
    // ending): completes with `value` unless a completion came first, and resumes the waiters
    // at once rather than at a turn of an event loop that may never come. The waiters run
    // inside this call; a resume completeQueued() posted finds none left.
    void resumeNow(T value = T()) const
    {
        if (!m_state->value)
            m_state->value = std::move(value);
        resumeWaiters(m_state);
    }

    // Completes with `value` when `owner` is destroyed, unless it completed before: the waiters
    // then resume inside the owner's destruction, where the owner's QPointer guards already
    // read null.
    void completeOnDestroyed(QObject *owner, T value) const
    {
        if (m_state->value)
            return;
        QObject::connect(owner, &QObject::destroyed,
                         [state = std::weak_ptr<State>(m_state), value = std::move(value)] {
                             if (std::shared_ptr<State> s = state.lock(); s && !s->value) {
                                 s->value = value;
                                 resumeWaiters(s);
                             }
                         });
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        ~Awaiter() { forget(m_state, m_waiter); }
        Awaiter(const Awaiter &) = delete;
        Awaiter &operator=(const Awaiter &) = delete;
        // Moved only before it suspends (QCoro's await_transform takes it by value).
        Awaiter(Awaiter &&other) noexcept : m_state(std::move(other.m_state)) {}
        Awaiter &operator=(Awaiter &&) = delete;

        [[nodiscard]] bool await_ready() const noexcept { return m_state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            m_waiter = waiter;
            m_state->waiters.push_back(waiter);
        }
        T await_resume() const { return *m_state->value; }

    private:
        std::shared_ptr<State> m_state;
        std::coroutine_handle<> m_waiter;
    };

    // Waits at most `limit`: the value, or nothing when the time ran out first. The timer
    // belongs to the waiting coroutine; a completion after the time-out does not reach it.
    class TimedAwaiter
    {
    public:
        TimedAwaiter(std::shared_ptr<State> state, std::chrono::milliseconds limit)
            : m_state(std::move(state)), m_limit(limit)
        {}
        ~TimedAwaiter()
        {
            forget(m_state, m_waiter);
            if (m_timer != nullptr) {
                // Possibly inside the timer's own signal: it goes at the next turn.
                QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
                m_timer->stop();
                m_timer->deleteLater();
            }
        }
        TimedAwaiter(const TimedAwaiter &) = delete;
        TimedAwaiter &operator=(const TimedAwaiter &) = delete;
        // Moved only before it suspends, so before its timer exists.
        TimedAwaiter(TimedAwaiter &&other) noexcept
            : m_state(std::move(other.m_state)), m_limit(other.m_limit)
        {}
        TimedAwaiter &operator=(TimedAwaiter &&) = delete;

        [[nodiscard]] bool await_ready() const noexcept { return m_state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            m_waiter = waiter;
            m_state->waiters.push_back(waiter);
            m_timer = new QTimer();
            m_timer->setSingleShot(true);
            QObject::connect(m_timer, &QTimer::timeout, [this] {
                if (!forget(m_state, m_waiter))
                    return;
                m_timedOut = true;
                std::exchange(m_waiter, {}).resume();
            });
            m_timer->start(m_limit);
        }
        std::optional<T> await_resume() const
        {
            if (m_timedOut)
                return std::nullopt;
            return m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
        std::chrono::milliseconds m_limit;
        std::coroutine_handle<> m_waiter;
        QTimer *m_timer = nullptr;
        bool m_timedOut = false;
    };

    // Suspends until complete; gives the value.
    [[nodiscard]] Awaiter operator co_await() const { return Awaiter(m_state); }
    [[nodiscard]] Awaiter wait() const { return Awaiter(m_state); }
    [[nodiscard]] TimedAwaiter waitFor(std::chrono::milliseconds limit) const
    {
        return TimedAwaiter(m_state, limit);
    }

private:
    // Resumes the waiters one at a time, each taken off the list first, so a waiter that a
    // resumed one destroys is not resumed after it.
    static void resumeWaiters(std::shared_ptr<State> state)
    {
        while (!state->waiters.empty()) {
            const std::coroutine_handle<> waiter = state->waiters.front();
            state->waiters.erase(state->waiters.begin());
            waiter.resume();
        }
    }

    // Takes `waiter` off the list; false when it was not on it (resumed already, or never
    // suspended).
    static bool forget(const std::shared_ptr<State> &state, std::coroutine_handle<> waiter)
    {
        if (!state || !waiter)
            return false;
        auto &list = state->waiters;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it == waiter) {
                list.erase(it);
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<State> m_state;
};

} // namespace quillar
