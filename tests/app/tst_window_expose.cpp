// What the screen shows of the app's window after a window manager (openbox on this test's X
// display) has hidden or moved it: restored from minimized, moved off the screen and back, and
// uncovered by another window, the home page is on the screen again as it was, read back from
// the X server. Run drawn with OpenGL and drawn in software.
#include "app/AppHost.h"
#include "app/RepaintOnExpose.h"
#include "AppFacilities.h"
#include "ScreenPixels.h"
#include "TestGraphics.h"
#include "TestService.h"

#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The share of pixels of two pictures of one size whose channels each differ by at most 12.
double sameShare(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size()) {
        return 0;
    }
    qint64 same = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qRed(la[x]) - qRed(lb[x])) <= 12 &&
                std::abs(qGreen(la[x]) - qGreen(lb[x])) <= 12 &&
                std::abs(qBlue(la[x]) - qBlue(lb[x])) <= 12) {
                ++same;
            }
        }
    }
    return static_cast<double>(same) / (static_cast<double>(a.width()) * a.height());
}

// A plain white window: what covers the app's window.
class Cover : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white);
    }
};

} // namespace

class WindowExposeTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_windowManager;
    std::unique_ptr<AppHost> m_host;
    QQuickWindow *m_window = nullptr;
    QImage m_home; // the home page as the screen showed it at first
    QRect m_place;

    static bool windowManagerRunning()
    {
        QProcess p;
        p.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
        return p.waitForFinished(5000) &&
               p.readAllStandardOutput().contains(QByteArrayLiteral("window id"));
    }

    [[nodiscard]] QString id() const { return QString::number(m_window->winId()); }

    // True once the screen shows the home page as at first (within 20 s).
    bool homeShownAgain(const char *after)
    {
        double share = 0;
        const bool shown = QTest::qWaitFor(
            [&] {
                share = sameShare(ScreenPixels::read(m_window), m_home);
                return share > 0.97;
            },
            20000);
        if (!shown) {
            qWarning("After %s the screen shows %.0f %% of the home page's pixels (brightness "
                     "%.3f, at first %.3f)",
                     after, share * 100, ScreenPixels::meanBrightness(ScreenPixels::read(m_window)),
                     ScreenPixels::meanBrightness(m_home));
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        if (!ScreenPixels::available()) {
            QSKIP("Needs an X display (run through ctest, which starts Xvfb).");
        }
        for (const char *tool : {"openbox", "xdotool", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QFAIL(qPrintable(QStringLiteral("%1 is missing: run scripts/setup").arg(tool)));
            }
        }
        const QString origin = testServiceOrigin();
        if (origin.isEmpty()) {
            QSKIP("Needs the local service (run through ctest).");
        }
        useTestGraphics();
        m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
        QVERIFY(m_windowManager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), 10000);

        installAppFacilities(m_dir, this);
        ServiceConfig::setOrigin(QUrl(origin));
        m_host = std::make_unique<AppHost>();
        m_window = startApp(*m_host);
        QVERIFY(m_window != nullptr);
        QCOMPARE(m_window->rendererInterface()->graphicsApi(),
                 drawsInSoftware() ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL);
        const auto homeShown = [this] {
            auto *home = m_window->findChild<QQuickItem *>(QStringLiteral("home-page"));
            return home != nullptr && home->isVisible();
        };
        QTRY_VERIFY_WITH_TIMEOUT(homeShown(), 30000);

        // The home page has settled on the screen once two readings a second apart agree.
        QImage last;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage now = ScreenPixels::read(m_window);
                const bool settled = !last.isNull() && sameShare(now, last) > 0.999 &&
                                     ScreenPixels::meanBrightness(now) > 0.03;
                last = now;
                if (!settled) {
                    QTest::qWait(1000);
                }
                return settled;
            },
            60000));
        m_home = last;
        m_place = ScreenPixels::placeOf(m_window);
        QVERIFY(!m_place.isEmpty());
    }

    void cleanupTestCase()
    {
        m_host.reset();
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished(5000);
        }
    }

    // Each case starts from the home page on the screen. A change of size has both drawings
    // paint the whole window, so a case also starts from there after an earlier one failed.
    void init()
    {
        if (sameShare(ScreenPixels::read(m_window), m_home) > 0.97) {
            return;
        }
        const QSize size = m_window->size();
        QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
        m_window->resize(size + QSize(1, 1));
        QTRY_COMPARE(m_window->size(), size + QSize(1, 1));
        QTRY_VERIFY(!drawn.isEmpty()); // a frame at that size
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size);
        QVERIFY(homeShownAgain("a change of size"));
    }

    void minimizedAndRestored()
    {
        auto *repaint = m_window->findChild<RepaintOnExpose *>(QStringLiteral("repaint-on-expose"));
        QVERIFY(repaint != nullptr);
        const int before = repaint->repaints();
        QVERIFY(xdotool({"windowminimize", "--sync", id()}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isExposed(), 10000);
        QVERIFY(xdotool({"windowactivate", "--sync", id()}));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isExposed(), 10000);
        QVERIFY(homeShownAgain("a minimize and a restore"));
        // Only the software renderer needs the whole scene marked changed.
        if (drawsInSoftware()) {
            QVERIFY(repaint->repaints() > before);
        } else {
            QCOMPARE(repaint->repaints(), 0);
        }
    }

    // Moved mostly off the screen, the parts outside are gone; moved back, they are drawn again.
    void movedOffTheScreenAndBack()
    {
        const QPoint away(1920 - 300, 1080 - 200);
        QVERIFY(xdotool(
            {"windowmove", "--sync", id(), QString::number(away.x()), QString::number(away.y())}));
        QTRY_COMPARE_WITH_TIMEOUT(ScreenPixels::placeOf(m_window).topLeft(), away, 10000);
        QTest::qWait(500);
        QVERIFY(xdotool({"windowmove", "--sync", id(), QString::number(m_place.x()),
                         QString::number(m_place.y())}));
        QTRY_COMPARE_WITH_TIMEOUT(ScreenPixels::placeOf(m_window), m_place, 10000);
        QVERIFY(homeShownAgain("a move off the screen and back"));
    }

    void coveredAndUncovered()
    {
        Cover cover;
        cover.setGeometry(m_place.adjusted(-20, -20, 20, 20));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        // The cover is on the screen where the home page was.
        QTRY_VERIFY_WITH_TIMEOUT(
            ScreenPixels::shareOf(ScreenPixels::read(m_place), Qt::white) > 0.99, 10000);
        cover.hide();
        QVERIFY(homeShownAgain("a cover window went away"));
    }
};

QTEST_MAIN(WindowExposeTest)
#include "tst_window_expose.moc"
