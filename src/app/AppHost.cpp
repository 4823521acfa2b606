#include "app/AppHost.h"

#include "app/DesktopFullscreen.h"
#include "app/DrawingAudit.h"
#include "app/ImageCache.h"
#include "app/QmlSingletons.h"
#include "app/RepaintOnExpose.h"
#include "app/StackNavigator.h"
#include "platform/BenchLog.h"
#include "platform/Log.h"
#include "platform/MessageQueue.h"
#include "platform/QtWindowControl.h"
#include "playback/PlayerEngineFactory.h"
#include "service/Session.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QThread>
#include <QtQml>

namespace quillar {

namespace qml {
StackNavigator *NavigatorSingleton::create(QQmlEngine *, QJSEngine *)
{
    auto *navigator = qobject_cast<StackNavigator *>(Navigator::instance());
    if (navigator == nullptr) {
        navigator = new StackNavigator(QCoreApplication::instance());
        Navigator::setInstance(navigator);
    }
    return cppOwned(navigator);
}
} // namespace qml

AppHost::AppHost(QObject *parent) : QObject(parent) {}

AppHost::~AppHost()
{
    // Screens go first, in order, while the engine and the window still exist:
    // every open screen is closed and destroyed, then whatever waited for one
    // to close runs to its end. Only then does the engine go, and the work its
    // objects left posted is delivered, so no coroutine stays suspended on an
    // event loop that has stopped.
    if (auto *navigator = qobject_cast<StackNavigator *>(Navigator::instance())) {
        navigator->closeAll();
    }
    QCoreApplication::sendPostedEvents();
    // Drawn in software, the window is hidden first and its render thread given a moment to go
    // back to sleep: Qt Quick's threaded software render loop can miss the request to stop that
    // destroying a window sends while its thread is between two waits, and then never ends.
    if (m_window && m_window->isVisible() &&
        m_window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        m_window->hide();
        QThread::msleep(50);
    }
    m_engine.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
}

namespace {
// The root of the app's screens, made in the window once start-up attaches it.
const auto kAppRoot = QStringLiteral("qrc:/qt/qml/Quillar/QuillarApp.qml");
} // namespace

bool AppHost::load()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->addImageProvider(QStringLiteral("net"), new NetworkImageProvider());
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Quillar/AppWindow.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window) {
        qCCritical(lcApp) << "The main window could not be loaded.";
        return false;
    }
    if (auto *control = qobject_cast<QtWindowControl *>(WindowControl::instance())) {
        control->setWindow(m_window);
    }
    // Drawn in software, the window is painted whole again after every expose.
    RepaintOnExpose::install(m_window);
    DrawingAudit::startIfAsked(m_window);
    // The application root and its first screen are compiled while start-up shows the window and
    // restores the session (mostly waiting on the credential store), so attaching them only makes
    // their objects.
    m_app =
        new QQmlComponent(m_engine.get(), QUrl(kAppRoot), QQmlComponent::Asynchronous, m_window);
    return true;
}

void AppHost::attachApp()
{
    if (!m_window) {
        return;
    }
    if (!m_app || m_app->isLoading()) {
        // Not compiled yet: finished now, the type loader waiting for the load under way.
        if (m_app) {
            m_app->deleteLater();
        }
        m_app = new QQmlComponent(m_engine.get(), QUrl(kAppRoot), QQmlComponent::PreferSynchronous,
                                  m_window);
    }
    m_window->setProperty("app", QVariant::fromValue(m_app.data()));
    m_window->setProperty("attached", true);
}

void AppHost::start()
{
    StartupSteps steps;
    // The bench instants (platform/BenchLog.h) show where start-up spends its time.
    steps.bindToolkit = [] { bench::mark("start-up begins"); };
    steps.initialiseMediaEngine = [] { initialisePlayerEngines(); };
    steps.restoreSession = [] {
        bench::mark("session restore begins");
        return Session::instance()->restore();
    };
    steps.attachApp = [this] {
        bench::mark("session restored");
        attachApp();
    };
    runStartupLogged(std::move(steps));
}

QCoro::Task<> AppHost::runStartupLogged(StartupSteps steps)
{
    QPointer self(this);
    try {
        co_await runStartup(std::move(steps));
        if (self) {
            emit self->started();
        }
    } catch (const std::exception &e) {
        qCCritical(lcApp) << "Start-up stopped:" << e.what();
        if (self) {
            emit self->startupFailed(QString::fromUtf8(e.what()));
        }
    }
}

} // namespace quillar
