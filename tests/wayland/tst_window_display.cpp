// The display connection libmpv's OpenGL output is given, on the window system the test runs on:
// the same program runs under Xvfb (xcb), under a headless sway (wayland) and offscreen.
#include "mpv/MpvWindowDisplay.h"

#include <QGuiApplication>
#include <QtTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <wayland-client.h>

using namespace quillar;

class TestWindowDisplay : public QObject
{
    Q_OBJECT
private slots:
    void display_data()
    {
        QTest::addColumn<bool>("software");
        QTest::newRow("drawn with OpenGL") << false;
        QTest::newRow("drawn in software") << true;
    }

    void display()
    {
        QFETCH(bool, software);
        const mpv_render_param param = mpvWindowDisplay(software);
        const QString platform = QGuiApplication::platformName();
        if (software) {
            // libmpv's software output draws into memory: no window system involved.
            QCOMPARE(param.type, MPV_RENDER_PARAM_INVALID);
            QCOMPARE(param.data, nullptr);
        } else if (platform == QLatin1String("xcb")) {
            auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            QVERIFY(x11 != nullptr);
            QCOMPARE(param.type, MPV_RENDER_PARAM_X11_DISPLAY);
            QCOMPARE(param.data, static_cast<void *>(x11->display()));
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            QCOMPARE(param.type, MPV_RENDER_PARAM_WL_DISPLAY);
            QVERIFY(param.data != nullptr);
            // It is the app's live connection to this session's compositor: its socket's peer
            // is the compositor's socket.
            const int fd = wl_display_get_fd(static_cast<wl_display *>(param.data));
            sockaddr_un peer{};
            socklen_t length = sizeof peer;
            QVERIFY(getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0);
            QCOMPARE(peer.sun_family, AF_UNIX);
            QCOMPARE(QString::fromLocal8Bit(peer.sun_path),
                     qEnvironmentVariable("WAYLAND_DISPLAY"));
        } else {
            QCOMPARE(platform, QStringLiteral("offscreen"));
            QCOMPARE(param.type, MPV_RENDER_PARAM_INVALID);
        }
    }

    // Each registration of this test says which window system it runs on: a wrong platform
    // would let the rows above pass without checking what they are there for.
    void platformAsRegistered()
    {
        const QString expected = qEnvironmentVariable("QUILLAR_EXPECT_PLATFORM");
        QVERIFY(!expected.isEmpty());
        QVERIFY2(QGuiApplication::platformName().startsWith(expected),
                 qPrintable(QGuiApplication::platformName()));
    }
};

QTEST_MAIN(TestWindowDisplay)
#include "tst_window_display.moc"
