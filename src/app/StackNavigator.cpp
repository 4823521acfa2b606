#include "app/StackNavigator.h"

#include "platform/Completion.h"
#include "platform/Log.h"
#include "platform/MemoryRelease.h"
#include "service/Errors.h"

#include <QCoreApplication>

namespace quillar {

StackNavigator::StackNavigator(QObject *parent) : Navigator(parent) {}

StackNavigator::~StackNavigator()
{
    // Whatever the resumed callers do next, they do not push onto this one.
    if (Navigator::instance() == this) {
        Navigator::setInstance(nullptr);
    }
    const QList<Completion<QVariant>> open = m_open.values();
    m_open.clear();
    for (const Completion<QVariant> &close : open) {
        close.resumeNow();
    }
}

void StackNavigator::closeAll()
{
    const QList<Completion<QVariant>> open = m_open.values();
    m_open.clear();
    if (m_stack) {
        QMetaObject::invokeMethod(m_stack, "clearScreens");
        // The stack hands its screens to deleteLater(); they go now, each one
        // completing its close with the result it was popped with, if any.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Only now, with every screen gone, do the waiters resume.
    for (const Completion<QVariant> &close : open) {
        close.resumeNow();
    }
}

void StackNavigator::setStack(QQuickItem *stack)
{
    m_stack = stack;
}

QUrl StackNavigator::screenUrl(const QString &screen)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quillar/%1.qml").arg(screen));
}

QQuickItem *StackNavigator::pushItem(const QString &screen, const QVariantMap &properties)
{
    if (!m_stack) {
        throw Error(QCoreApplication::translate("quillar::StackNavigator",
                                                "The navigation stack is not ready."));
    }
    QVariant result;
    QMetaObject::invokeMethod(m_stack, "pushScreen", Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, screenUrl(screen)), Q_ARG(QVariant, properties));
    auto *item = result.value<QQuickItem *>();
    if (item == nullptr) {
        throw Error(QCoreApplication::translate("quillar::StackNavigator",
                                                "The screen %1 could not be opened.")
                        .arg(screen));
    }
    return item;
}

Completion<QVariant> StackNavigator::track(QQuickItem *item)
{
    Completion<QVariant> close;
    m_open.insert(item, close);
    connect(item, &QObject::destroyed, this, [this, item, close] {
        m_open.remove(item);
        const QVariant result = m_results.take(item);
        close.completeQueued(result);
        emit screenClosed(item, result);
        // What the screen held (pictures above all) goes back to the system.
        memory::releaseFreedSoon();
    });
    return close;
}

QCoro::Task<QVariant> StackNavigator::push(QString screen, QVariantMap properties)
{
    // The close is tracked before this coroutine first suspends, and awaited
    // exactly once: other screens closing in the same turn do not concern it.
    const Completion<QVariant> close = track(pushItem(screen, properties));
    co_return co_await close;
}

void StackNavigator::replace(QObject *current, QString screen, QVariantMap properties)
{
    QQuickItem *target = screenOf(current);
    if (target == nullptr || !m_stack) {
        qCWarning(lcApp) << "replace: no screen holds" << current;
        return;
    }
    QVariant result;
    QMetaObject::invokeMethod(m_stack, "replaceScreen", Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, QVariant::fromValue(target)),
                              Q_ARG(QVariant, screenUrl(screen)), Q_ARG(QVariant, properties));
    if (auto *item = result.value<QQuickItem *>()) {
        track(item);
    }
}

void StackNavigator::pop(QObject *current, QVariant result)
{
    QQuickItem *target = screenOf(current);
    if (target == nullptr || !m_stack) {
        return;
    }
    m_results.insert(target, result);
    QMetaObject::invokeMethod(m_stack, "closeScreen", Q_ARG(QVariant, QVariant::fromValue(target)));
}

QQuickItem *StackNavigator::screenOf(QObject *object) const
{
    if (!m_stack) {
        return nullptr;
    }
    for (QObject *o = object; o != nullptr;) {
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            if (item->parentItem() == m_stack) {
                return item;
            }
            o = item->parentItem() != nullptr ? static_cast<QObject *>(item->parentItem())
                                              : item->parent();
        } else {
            o = o->parent();
        }
    }
    return nullptr;
}

} // namespace quillar
