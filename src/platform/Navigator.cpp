#include "platform/Navigator.h"

#include "platform/Log.h"
#include "platform/MessageQueue.h"
#include "platform/NavigatorClose.h"
#include "service/Errors.h"

#include <QCoreApplication>
#include <QPointer>

namespace quillar {

struct ScreenCloseState
{
    std::optional<QVariant> result;
    // The suspended coroutine, while one waits.
    std::coroutine_handle<> waiter;
};

namespace {

QPointer<Navigator> &current()
{
    static QPointer<Navigator> n;
    return n;
}

QCoro::Task<> pushDetached(Navigator *nav, QString screen, QVariantMap properties)
{
    try {
        co_await nav->push(screen, std::move(properties));
    } catch (const std::exception &e) {
        // Nobody waits for this push: its failure is shown here.
        qCWarning(lcPlatform) << "Opening" << screen << "failed:" << e.what();
        showMessage(nav, errorText(e));
    }
}

} // namespace

ScreenClose::ScreenClose() : m_state(std::make_shared<ScreenCloseState>()) {}

void ScreenClose::complete(QVariant result) const
{
    if (m_state->result) {
        return;
    }
    m_state->result = std::move(result);
    if (!m_state->waiter) {
        return;
    }
    // The state travels with the call: the waiter may be gone by then (its
    // awaiter then cleared `waiter`), the state is not.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state = m_state] {
            if (const std::coroutine_handle<> waiter = std::exchange(state->waiter, {})) {
                waiter.resume();
            }
        },
        Qt::QueuedConnection);
}

void ScreenClose::abandon() const
{
    if (!m_state->result) {
        m_state->result = QVariant();
    }
    // A resume that complete() queued finds no waiter left and does nothing.
    if (const std::coroutine_handle<> waiter = std::exchange(m_state->waiter, {})) {
        waiter.resume();
    }
}

bool ScreenClose::isComplete() const
{
    return m_state->result.has_value();
}

ScreenClose::Awaiter::Awaiter(std::shared_ptr<ScreenCloseState> state) : m_state(std::move(state))
{}

ScreenClose::Awaiter::~Awaiter()
{
    // A coroutine destroyed while it waits must not be resumed later.
    m_state->waiter = {};
}

bool ScreenClose::Awaiter::await_ready() const noexcept
{
    return m_state->result.has_value();
}

void ScreenClose::Awaiter::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    m_state->waiter = waiter;
}

QVariant ScreenClose::Awaiter::await_resume()
{
    return m_state->result.value_or(QVariant());
}

Navigator *Navigator::instance()
{
    return current();
}

void Navigator::setInstance(Navigator *navigator)
{
    current() = navigator;
}

void Navigator::open(const QString &screen, const QVariantMap &properties)
{
    // Nobody awaits this task: it only lives until the screen closes.
    pushDetached(this, screen, properties);
}

void openScreen(const QString &screen, const QVariantMap &properties)
{
    if (Navigator *navigator = Navigator::instance()) {
        navigator->open(screen, properties);
    } else {
        qCWarning(lcPlatform) << "Opening" << screen << "failed: no navigator";
        showMessage(nullptr, Navigator::tr("The screen %1 could not be opened.").arg(screen));
    }
}

} // namespace quillar
