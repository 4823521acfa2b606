/*
 * Lets QML reach objects that C++ holds, through small structs that carry only registration macros
 * and a create function. The engine calls create when it first needs the singleton and uses the
 * pointer it returns. The engine arguments go unnamed in the inline versions, which return the
 * same instance whichever engine asks.
 */
#pragma once

#include "app/DesktopFullscreen.h"
#include "app/StackNavigator.h"
#include "platform/MessageQueue.h"
#include "service/Session.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The process-wide objects as QML singletons of the "Quillar" module. Each is
// the one C++ instance, owned by C++.
namespace quillar::qml {

template<typename T> T *cppOwned(T *object)
{
    // Has to be set before the engine gets the pointer, since an engine deletes a singleton it
    // owns when it is destroyed.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

struct SessionSingleton
{
    Q_GADGET
    QML_FOREIGN(quillar::Session)
    QML_NAMED_ELEMENT(Session)
    QML_SINGLETON
public:
    static Session *create(QQmlEngine *, QJSEngine *) { return cppOwned(Session::instance()); }
};

struct MessagesSingleton
{
    Q_GADGET
    QML_FOREIGN(quillar::MessageQueue)
    QML_NAMED_ELEMENT(Messages)
    QML_SINGLETON
public:
    static MessageQueue *create(QQmlEngine *, QJSEngine *)
    {
        return cppOwned(MessageQueue::instance());
    }
};

struct FullscreenSingleton
{
    Q_GADGET
    QML_FOREIGN(quillar::DesktopFullscreen)
    QML_NAMED_ELEMENT(DesktopFullscreen)
    QML_SINGLETON
public:
    static DesktopFullscreen *create(QQmlEngine *, QJSEngine *)
    {
        return cppOwned(DesktopFullscreen::instance());
    }
};

struct NavigatorSingleton
{
    Q_GADGET
    QML_FOREIGN(quillar::StackNavigator)
    QML_NAMED_ELEMENT(AppNavigator)
    QML_SINGLETON
public:
    static StackNavigator *create(QQmlEngine *, QJSEngine *);
};

} // namespace quillar::qml
