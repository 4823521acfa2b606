/*
 * Imitates a window whose operations are all coroutines passing through request(), which logs the
 * call and then throws, waits or returns. State such as `maximizedState` changes only after
 * request() has returned, so a refused request leaves it as it was and a held one changes it on
 * release. A test lists names in `failing` or `holding`, and ends held requests with release().
 */
#include "FakeWindowControl.h"

#include "platform/Completion.h"
#include "service/Errors.h"

namespace quillar::test {

void FakeWindowControl::release(int index, bool fail)
{
    // The index counts the requests still held, so it must be below heldCount() and shifts after
    // each release. With ids 0, 1 and 2 held, release(1) ends id 1, and a second release(1) ends
    // id 2.
    const int id = m_held.takeAt(index);
    if (const auto held = m_releases.find(id); held != m_releases.end()) {
        held->completeQueued(fail);
        m_releases.erase(held);
    }
    emit released(id, fail);
}

// The strings are taken by value because `name` is still needed for the error after a suspension.
QCoro::Task<> FakeWindowControl::request(QString name, QString detail)
{
    calls << (detail.isEmpty() ? name : name + QLatin1Char(' ') + detail);
    // Tested before `holding`, so a name in both lists throws without ever being held.
    if (failing.contains(name)) {
        throw Error(name + QStringLiteral(" refused"));
    }
    if (holding.contains(name)) {
        const int id = m_nextId++;
        m_held << id;
        // One completion per held request, awaited once.
        const Completion<QVariant> release;
        m_releases.insert(id, release);
        // The flag given to release() arrives here as the completion's result.
        const bool fail = (co_await release).toBool();
        // Counted before the throw, so refused requests are included.
        ++resumed;
        if (fail) {
            throw Error(name + QStringLiteral(" refused"));
        }
    }
}

QCoro::Task<> FakeWindowControl::initialise()
{
    co_await request(QStringLiteral("initialise"));
}

QCoro::Task<> FakeWindowControl::waitUntilReadyToShow()
{
    co_await request(QStringLiteral("waitUntilReadyToShow"));
}

QCoro::Task<> FakeWindowControl::setTitleBarHidden(bool hidden)
{
    co_await request(QStringLiteral("setTitleBarHidden"), hidden ? "true" : "false");
}

QCoro::Task<> FakeWindowControl::setSize(QSize size)
{
    co_await request(QStringLiteral("setSize"),
                     QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    currentSize = size;
}

QCoro::Task<QSize> FakeWindowControl::size()
{
    co_await request(QStringLiteral("size"));
    // Read after the wait: a held size() returns the size at the time it resumes, including
    // changes made meanwhile.
    co_return currentSize;
}

QCoro::Task<> FakeWindowControl::setMinimumSize(QSize size)
{
    co_await request(QStringLiteral("setMinimumSize"),
                     QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

QCoro::Task<> FakeWindowControl::setPosition(QPoint p)
{
    co_await request(QStringLiteral("setPosition"), QStringLiteral("%1,%2").arg(p.x()).arg(p.y()));
}

QCoro::Task<> FakeWindowControl::setBackgroundColor(QColor color)
{
    // The alpha comes first in the log, so opaque black is "#ff000000".
    co_await request(QStringLiteral("setBackgroundColor"), color.name(QColor::HexArgb));
}

QCoro::Task<> FakeWindowControl::setTitle(QString title)
{
    co_await request(QStringLiteral("setTitle"), title);
}

QCoro::Task<> FakeWindowControl::show()
{
    co_await request(QStringLiteral("show"));
}
QCoro::Task<> FakeWindowControl::focus()
{
    co_await request(QStringLiteral("focus"));
}

QCoro::Task<> FakeWindowControl::maximize()
{
    co_await request(QStringLiteral("maximize"));
    maximizedState = true;
    // Sent only once the state is set, so a handler reads the new value. minimize(), restore() and
    // setFullScreen() change their state without a signal.
    emit maximized();
}

QCoro::Task<> FakeWindowControl::unmaximize()
{
    co_await request(QStringLiteral("unmaximize"));
    maximizedState = false;
    emit restored();
}

QCoro::Task<> FakeWindowControl::minimize()
{
    co_await request(QStringLiteral("minimize"));
    minimizedState = true;
}

QCoro::Task<> FakeWindowControl::restore()
{
    co_await request(QStringLiteral("restore"));
    minimizedState = false;
}

QCoro::Task<> FakeWindowControl::close()
{
    co_await request(QStringLiteral("close"));
}

QCoro::Task<> FakeWindowControl::setFullScreen(bool value)
{
    co_await request(QStringLiteral("setFullScreen"), value ? "true" : "false");
    fullScreen = value;
}

QCoro::Task<> FakeWindowControl::startDragging()
{
    co_await request(QStringLiteral("startDragging"));
}

QCoro::Task<> FakeWindowControl::startResizing(Qt::Edges edges)
{
    // Logged as the combined flag value: top (1) with left (2) gives "startResizing 3".
    co_await request(QStringLiteral("startResizing"), QString::number(edges.toInt()));
}

QCoro::Task<bool> FakeWindowControl::isMaximized()
{
    co_await request(QStringLiteral("isMaximized"));
    co_return maximizedState;
}

QCoro::Task<bool> FakeWindowControl::isMinimized()
{
    co_await request(QStringLiteral("isMinimized"));
    co_return minimizedState;
}

QCoro::Task<bool> FakeWindowControl::isFullScreen()
{
    co_await request(QStringLiteral("isFullScreen"));
    co_return fullScreen;
}

} // namespace quillar::test
