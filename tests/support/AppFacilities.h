#pragma once

// The real facilities the whole app runs on, made as the launcher makes them, for the tests that
// start the app itself.

#include "app/AppHost.h"
#include "platform/PreferenceStore.h"
#include "platform/QtScreenInfo.h"
#include "platform/QtWindowControl.h"
#include "service/ServiceConfig.h"

#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace quillar::test {

// The app's style, its preferences in `dir`, the real screens and window control (owned by
// `owner`) and a service origin on which nothing listens: the first screen may fail its requests.
// No session bus either: the sign-in is kept in the private file beside the preferences, and no
// desktop keyring is started or asked (on a machine without one it would wait on an unlock
// prompt that nobody answers).
inline void installAppFacilities(const QTemporaryDir &dir, QObject *owner)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillar-test-bus");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    PreferenceStore::setInstance(new SettingsPreferenceStore(dir.filePath("prefs.ini")));
    ScreenInfo::setInstance(new QtScreenInfo);
    WindowControl::setInstance(new QtWindowControl(owner));
    ServiceConfig::setOrigin(QUrl(QStringLiteral("http://127.0.0.1:9")));
}

// Loads the app's window and runs its start-up to the end: the window once it is exposed, or
// null when the window did not load, the start-up did not end within 20 s or the window was
// not exposed.
inline QQuickWindow *startApp(AppHost &host)
{
    if (!host.load()) {
        return nullptr;
    }
    QSignalSpy started(&host, &AppHost::started);
    host.start();
    // Start-up may finish within start() itself when nothing it asks has to wait.
    if (!QTest::qWaitFor([&started] { return !started.isEmpty(); }, 20000) ||
        started.count() != 1) {
        return nullptr;
    }
    QQuickWindow *window = host.window();
    return window != nullptr && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

} // namespace quillar::test
