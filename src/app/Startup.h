#pragma once

#include <functional>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

namespace quillar {

// The window options applied at every start.
struct WindowOptions
{
    static constexpr QSize size{1440, 900};
    static constexpr QSize minimumSize{960, 600};
    static inline const QColor background{0, 0, 0, 255};
    static inline const QString title = QStringLiteral("Quillar");
};

// The steps of start-up that are not window requests; the launcher fills them
// with the real ones, tests with recorders.
struct StartupSteps
{
    std::function<void()> bindToolkit;
    std::function<void()> initialiseMediaEngine; // throws when the engine cannot load
    std::function<QCoro::Task<>()> restoreSession;
    std::function<void()> attachApp;
};

// The app's start-up, in its fixed order: toolkit, notification service,
// media engine, window control, window options and show, session restore,
// session hook, then the application root. A failing step throws and the steps
// after it do not run.
QCoro::Task<> runStartup(StartupSteps steps);

} // namespace quillar
