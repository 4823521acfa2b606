#pragma once

// The real facilities the whole app runs on, made as the launcher makes them, for the tests that
// start the app itself.

#include "platform/PreferenceStore.h"
#include "platform/QtScreenInfo.h"
#include "platform/QtWindowControl.h"
#include "service/ServiceConfig.h"

#include <QQuickStyle>
#include <QTemporaryDir>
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

} // namespace quillar::test
