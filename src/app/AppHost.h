#pragma once

#include "app/Startup.h"

#include <memory>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

class QQmlApplicationEngine;
class QQmlComponent;

namespace quillar {

class StackNavigator;
class QtWindowControl;

// Hosts the UI engine: loads the main window (empty until start-up attaches the
// app), wires the navigator and runs start-up.
class AppHost : public QObject
{
    Q_OBJECT
public:
    explicit AppHost(QObject *parent = nullptr);
    ~AppHost() override;

    // Loads the main window; false (with a logged reason) when it cannot load.
    bool load();
    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    [[nodiscard]] QQmlApplicationEngine *engine() const { return m_engine.get(); }

    // Runs start-up with the app's real steps; a failure stops it and is logged.
    void start();
    // Shows the application root in the window (the last start-up step).
    void attachApp();

signals:
    void started();
    void startupFailed(const QString &reason);

private:
    QCoro::Task<> runStartupLogged(StartupSteps steps);

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<QQmlComponent> m_app;
    StackNavigator *m_navigator = nullptr;
};

} // namespace quillar
