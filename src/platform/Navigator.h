#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace quillar {

// The app's one navigation stack. Screens are named by their QML type in the
// "Quillar" module ("DetailScreen", "AuthScreen", ...) and given their initial
// properties.
class Navigator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static Navigator *instance();
    static void setInstance(Navigator *navigator);

    // Pushes a screen and completes, with the value the screen closed with,
    // when it leaves the stack (an invalid QVariant when it closed without one).
    virtual QCoro::Task<QVariant> push(QString screen, QVariantMap properties = {}) = 0;
    // Replaces the screen that holds `current` (the screen or any object inside it).
    virtual void replace(QObject *current, QString screen, QVariantMap properties = {}) = 0;
    // Closes the screen that holds `current` with `result`.
    Q_INVOKABLE virtual void pop(QObject *current, QVariant result = {}) = 0;
    // Pushes without waiting, for callers that do not care when it closes; a
    // failure to open the screen is shown as a message instead of being lost.
    void open(const QString &screen, const QVariantMap &properties = {});
};

// Opens `screen` on the app's navigator without waiting (Navigator::open); with
// no navigator the failure is shown as a message.
void openScreen(const QString &screen, const QVariantMap &properties = {});

} // namespace quillar
