#include "app/AppHost.h"
#include "app/ImageCache.h"
#include "app/Language.h"
#include "Facilities.h"
#include "platform/BenchLog.h"
#include "platform/GraphicsChoice.h"
#include "platform/Log.h"
#include "platform/MemoryRelease.h"
#include "platform/MprisService.h"
#include "platform/PreferenceStore.h"
#include "platform/QtScreenInfo.h"
#include "platform/QtWindowControl.h"
#include "platform/ScreenSaverInhibitor.h"
#include "playback/PlayerEngineFactory.h"
#include "service/Errors.h"
#include "service/NotificationService.h"
#include "service/ServiceConfig.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQuickStyle>
#include <QQuickWindow>

#ifdef Q_OS_MACOS
#include "macos/MacAppDelegate.h"
#include "macos/MacWindowStyle.h"
#include "platform/macos/MacPowerAssertion.h"
#endif

#include <chrono>
#include <cstdio>
#include <memory>

using namespace quillar;

QStringList quillar::registerFacilities(const std::vector<Facility> &facilities)
{
    QStringList failed;
    for (const Facility &f : facilities) {
        try {
            f.registerFacility();
        } catch (const std::exception &e) {
            qCCritical(lcPlatform) << "Registering" << f.name << "failed:" << e.what();
            failed << f.name;
        }
    }
    return failed;
}

namespace {

std::vector<Facility> platformFacilities()
{
    return {
        {QStringLiteral("local notifications"), [] { NotificationService::instance(); }},
        {QStringLiteral("media engine libraries"), [] {}},
        {QStringLiteral("media engine video output"),
         [] { QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL); }},
        {QStringLiteral("package information"),
         [] { QCoreApplication::setApplicationVersion(QStringLiteral(QUILLAR_VERSION)); }},
        {QStringLiteral("screen information"), [] { ScreenInfo::setInstance(new QtScreenInfo); }},
        {QStringLiteral("preference store"),
         [] { PreferenceStore::setInstance(new SettingsPreferenceStore); }},
        {QStringLiteral("image cache database"), [] {}},
        {QStringLiteral("platform video player"), [] {}},
        {QStringLiteral("wake lock"),
         [] {
#ifdef Q_OS_MACOS
             WakeLock::setInstance(new MacPowerAssertion(QCoreApplication::instance()));
#else
             WakeLock::setInstance(new ScreenSaverInhibitor(
                 QGuiApplication::applicationDisplayName(), QCoreApplication::instance()));
#endif
         }},
        {QStringLiteral("window control"),
         [] {
             auto *control = new QtWindowControl(QCoreApplication::instance());
#ifdef Q_OS_MACOS
             // macOS keeps its window buttons over a hidden title bar.
             control->setTitleBarStyler(&applyMacTitleBarStyle);
#endif
             WindowControl::setInstance(control);
         }},
        {QStringLiteral("desktop media controls"),
         [] {
#ifndef Q_OS_MACOS
             // MPRIS on the session bus, where Linux desktops look for media players.
             MprisService::setInstance(
                 new MprisService(QDBusConnection::sessionBus(), QCoreApplication::instance()));
#endif
         }},
    };
}

} // namespace

int main(int argc, char *argv[])
{
    bench::mark("main");
    memory::tuneAllocator();
    // The scene graph packs small pictures into a shared texture that it reserves at the
    // window's size (2048 x 1024 here, 8 MiB of process memory with a software renderer). The
    // app's only small pictures are its logo and icons: a smaller one does.
    for (const char *side : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (!qEnvironmentVariableIsSet(side)) {
            qputenv(side, "512");
        }
    }
    // The window's depth and stencil buffer (8 MiB at full screen, cleared with every frame) only
    // serves the scene graph's depth ordering of opaque items and clips under rotation; the app
    // has no rotated clips and draws back to front without it.
    for (const char *buffer : {"QSG_NO_DEPTH_BUFFER", "QSG_NO_STENCIL_BUFFER"}) {
        if (!qEnvironmentVariableIsSet(buffer)) {
            qputenv(buffer, "1");
        }
    }
    const GraphicsChoice graphics = chooseGraphicsForThisMachine();
    const bool software = graphics.api == GraphicsChoice::Software;
    if (software && !qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) {
        // Drawn on a thread of its own, as with OpenGL: libmpv's software output waits there
        // for each picture's time and scales every picture there, and the scene is painted
        // there, never on the UI thread. The single-threaded loop would show its whole picture
        // again on each expose by itself, but would do all of that on the UI thread. This loop
        // lets go of the window's pixels while the window is hidden and paints only what
        // changed: the app's window marks its whole scene changed after every expose instead
        // (app/RepaintOnExpose.h).
        qputenv("QSG_RENDER_LOOP", "threaded");
    }
    QQuickWindow::setGraphicsApi(software ? QSGRendererInterface::Software
                                          : QSGRendererInterface::OpenGL);
    if (software) {
        bench::mark("drawn in software");
    }
    QGuiApplication app(argc, argv);
    qCInfo(lcPlatform).noquote() << "drawn" << (software ? "in software:" : "with OpenGL:")
                                 << graphics.reason;
    bench::mark("application made");
    QGuiApplication::setApplicationName(QStringLiteral("Quillar"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quillar"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillar"));
    // Desktops match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLAR_APP_ID));
    // The icon at every size the build rendered into the resources, read as the PNGs they are
    // (QIcon::addFile would load every image-format plugin to recognise them).
    QGuiApplication::setWindowIcon(iconFromPngs(QStringLiteral(":/quillar/icons")));
#ifdef Q_OS_MACOS
    supportSecureRestorableState();
#endif
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // The desktop's language where Quillar has a translation for it (QUILLAR_LANGUAGE decides
    // instead), with that language's numbers and dates; English (United States) otherwise.
    installTranslation(requestedLanguage());
    QQuickStyle::setStyle(QStringLiteral("Material"));

    registerFacilities(platformFacilities());

    try {
        ServiceConfig::setOrigin(
            ServiceConfig::resolve(app.arguments(), PreferenceStore::instance()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Quillar: %s\n", e.what());
        return 2;
    }

    auto host = std::make_unique<AppHost>();
    if (!host->load()) {
        return 1;
    }
    bench::mark("window loaded");
    host->start();
    const int code = QGuiApplication::exec();
    // A title may still be playing, and players closed just before quitting may still be
    // tearing down: stop every engine and close the window before the application goes.
    shutDownPlayerEngines([&host] { host.reset(); }, std::chrono::seconds(5));
    return code;
}
