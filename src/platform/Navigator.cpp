#include "platform/Navigator.h"

#include <QPointer>

namespace quillar {

namespace {
QPointer<Navigator> &current()
{
    static QPointer<Navigator> n;
    return n;
}

QCoro::Task<> pushDetached(Navigator *nav, QString screen, QVariantMap properties)
{
    co_await nav->push(std::move(screen), std::move(properties));
}
} // namespace

Navigator *Navigator::instance() { return current(); }

void Navigator::setInstance(Navigator *navigator) { current() = navigator; }

void Navigator::open(const QString &screen, const QVariantMap &properties)
{
    // Nobody awaits this task: it only lives until the screen closes.
    pushDetached(this, screen, properties);
}

} // namespace quillar
