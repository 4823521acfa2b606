#pragma once

#include <functional>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickWindow;

namespace quillar {

// The app's side of the benchmarks (bench/, scripts/bench). Inert unless the "quillar.bench"
// logging category is on at info level: then it writes the instant the home page is first
// shown, and runs the one script named by the environment variable QUILLAR_BENCH_SCRIPT once
// that page is up, so the benchmark can drive the app without a user:
//
//   details:N:MS  waits MS milliseconds for the home page to settle, writes "details start",
//                 opens and closes the detail page of the home page's titles N times, then
//                 writes "details closed"
//   play:ID     opens the player on the movie with that id
//   live:COUNTRY:ZAPS:DWELL
//               opens the live player on the first channel of the country with that code and
//               writes "zaps start" once it shows its picture; then ZAPS times, each DWELL
//               milliseconds after the channel's picture came, presses Page Up (the live
//               player writes "key received", the video item the next "first video frame");
//               then writes "zaps done"
//   soak:COUNTRY:ZAPS:SERIES:EPISODES:DWELL:PAUSE
//               as live, writing "soak baseline" after the first zap and pausing PAUSE
//               milliseconds there; after ZAPS zaps writes "zaps done", pauses again, closes
//               the live player, plays the series
//               with that id and moves EPISODES times to the next episode (back from the last
//               one) as the control bar does, closes the player, opens the first channel
//               again and writes "soak end" once it shows its picture
//   pages:COUNT:SETTLE
//               opens the movie archive; then COUNT times, SETTLE milliseconds apart, presses
//               Next page (the archive writes "next page") and writes "archive page drawn" on
//               the first frame after the page's grid is made; only full pages are measured
//               (from the last full page it goes back to the first, unmeasured)
//
// Zaps, episodes or pages whose picture does not come write "zap missed", "episode missed"
// or "page missed" and the script goes on.
// Every step it takes is written to the same category.
class BenchHooks : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BenchMarks)
    QML_SINGLETON
public:
    using QObject::QObject;
    static BenchHooks *create(QQmlEngine *, QJSEngine *);

    // The home page `page` has been made with its rails (`homeState` holds their titles).
    Q_INVOKABLE void homeShown(QObject *homeState, QQuickItem *page);

    // Writes `what` once the window shows a frame drawn after this call (a frame whose scene
    // was synchronised after it), then calls `then` on the window's thread.
    static void markAfterNextFrame(QQuickWindow *window, const QString &what,
                                   std::function<void()> then = {});

private:
    void runScript(QObject *homeState);

    bool m_homeShown = false;
};

} // namespace quillar
