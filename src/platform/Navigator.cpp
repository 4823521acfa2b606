/*
 * Holds the process-wide navigator and opens screens for callers that do not wait. Both ways in
 * end in a detached coroutine that awaits the push and turns an exception into a log line and a
 * message.
 */
#include "platform/Navigator.h"

#include "platform/Log.h"
#include "platform/MessageQueue.h"
#include "service/Errors.h"

#include <QCoreApplication>
#include <QPointer>

namespace quillar {

namespace {

QPointer<Navigator> &current()
{
    // A QPointer reads null once the navigator is destroyed, so openScreen() then takes its
    // message branch.
    static QPointer<Navigator> n;
    return n;
}

// The arguments are taken by value because the coroutine outlives the call to open(), whose
// references may be gone when it resumes.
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
