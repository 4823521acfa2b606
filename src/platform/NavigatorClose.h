#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <QVariant>

namespace quillar {

struct ScreenCloseState;

// The close of one pushed screen, completed once with the screen's result and
// awaited once. The navigator that completes it and the coroutine that waits on
// it share its state, so neither can touch memory the other has freed: a
// completion after the waiting coroutine is gone does nothing, and a completion
// before it waits is kept until it does. The waiter resumes at the next turn of
// the event loop, never inside the code that completed the close.
class ScreenClose
{
public:
    ScreenClose();

    // Later calls change nothing.
    void complete(QVariant result) const;
    // For a navigator that goes away with the screen still open (the app
    // quitting, a test ending): completes without a result, unless complete()
    // came first, and resumes the waiter at once rather than at a turn of an
    // event loop that may never come. The waiter runs inside this call.
    void abandon() const;
    [[nodiscard]] bool isComplete() const;

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<ScreenCloseState> state);
        ~Awaiter();
        Awaiter(const Awaiter &) = delete;
        Awaiter &operator=(const Awaiter &) = delete;
        Awaiter(Awaiter &&) = delete;
        Awaiter &operator=(Awaiter &&) = delete;

        [[nodiscard]] bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        QVariant await_resume();

    private:
        std::shared_ptr<ScreenCloseState> m_state;
    };

    // Suspends until complete() has been called; gives its result.
    [[nodiscard]] Awaiter operator co_await() const { return Awaiter(m_state); }

private:
    std::shared_ptr<ScreenCloseState> m_state;
};

} // namespace quillar
