// The floor of the start-up and memory benchmarks: the least a Qt Quick Controls program in
// Quillar's style needs to draw one rail of cards. It writes the same "first home frame" line
// as Quillar (logging category "quillar.bench", off by default), so the benchmark reads both
// the same way.
#include <atomic>
#include <ctime>
#include <memory>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <sys/resource.h>

Q_LOGGING_CATEGORY(lcBench, "quillar.bench", QtWarningMsg)

namespace {

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto s = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// Writes the instant once the window shows a frame whose scene was synchronised after the
// rail was made (the same rule as Quillar's).
void markFirstFrame(QQuickWindow *window)
{
    struct Pending
    {
        std::atomic_bool armed{false};
        std::atomic_bool done{false};
    };
    auto pending = std::make_shared<Pending>();
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [pending] { pending->armed = true; },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [pending] {
            if (pending->armed && !pending->done.exchange(true)) {
                qCInfo(lcBench, "mark first home frame at=%.6f cpu=%.6f", monotonicSeconds(),
                       cpuSeconds());
            }
        },
        Qt::DirectConnection);
    window->update();
}

} // namespace

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/BenchFloor/Floor.qml")));
    const auto roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (window == nullptr) {
        return 1;
    }
    markFirstFrame(window);
    return QGuiApplication::exec();
}
