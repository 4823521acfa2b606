#pragma once

#include "platform/Navigator.h"
#ifndef Q_MOC_RUN // moc cannot read <coroutine>
#include "platform/Completion.h"
#endif

#include <QHash>
#include <QPointer>
#include <QQuickItem>

class QQmlComponent;
class QQmlEngine;

namespace quillar {

// The navigator over the app's QML navigation stack (NavigationStack.qml).
// Screens are the module's QML files, created by the stack and destroyed when
// they leave it; a push completes when its screen is destroyed, with the result
// given to pop() (none when it was replaced or left the stack otherwise).
class StackNavigator : public Navigator
{
    Q_OBJECT
public:
    explicit StackNavigator(QObject *parent = nullptr);
    // A push still waiting when the navigator goes completes without a result.
    ~StackNavigator() override;

    // The NavigationStack item; screens are pushed onto it.
    Q_INVOKABLE void attach(QQuickItem *stack) { setStack(stack); }
    void setStack(QQuickItem *stack);
    [[nodiscard]] QQuickItem *stack() const { return m_stack; }

    QCoro::Task<QVariant> push(QString screen, QVariantMap properties = {}) override;
    void replace(QObject *current, QString screen, QVariantMap properties = {}) override;
    void pop(QObject *current, QVariant result = {}) override;

    // Closes every screen on the stack and destroys them now, not at a later turn
    // of the event loop: the app's last step before its engine goes. The pushes
    // that waited for them complete without a result once every screen is gone,
    // so none of their callers finds its own screen still open.
    void closeAll();

    // The screen item (a direct child of the stack) that holds `object`.
    [[nodiscard]] QQuickItem *screenOf(QObject *object) const;

    static QUrl screenUrl(const QString &screen);

signals:
    // Emitted when a pushed screen has left the stack, with its result.
    void screenClosed(QQuickItem *screen, const QVariant &result);

private:
    QQuickItem *pushItem(const QString &screen, const QVariantMap &properties);
    // Completes the screen's close, and emits screenClosed, when it is destroyed.
    Completion<QVariant> track(QQuickItem *item);

    QPointer<QQuickItem> m_stack;
    QHash<QQuickItem *, QVariant> m_results;
    // The close of every tracked screen still on the stack.
    QHash<QQuickItem *, Completion<QVariant>> m_open;
};

} // namespace quillar
