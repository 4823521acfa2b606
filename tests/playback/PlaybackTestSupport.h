#pragma once

// Helpers of the real-libmpv playback tests: the generated media, tracking a task's outcome
// without blocking, and serving a file from the shared loopback HTTP fixture.

#include "HttpFixture.h"
#include "playback/PlayerEngine.h"
#include "TaskOutcome.h"

#include <memory>
#include <QFile>
#include <QPointer>
#include <QUrl>

namespace quillar::test {

inline QString mediaPath(const QString &name)
{
    // The macro must expand to a quoted string, because the compiler joins it to the "/" literal.
    return QStringLiteral(QUILLAR_PLAYBACK_MEDIA "/") + name;
}

inline QUrl mediaUrl(const QString &name)
{
    return QUrl::fromLocalFile(mediaPath(name));
}

// Makes `server` answer every path with the file `path` (byte ranges included).
inline void serveFileEverywhere(HttpFixture &server, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("no media file %s", qPrintable(path));
    }
    server.setDefault(FixtureResponse::text(file.readAll(), "video/x-matroska"));
}

// The header block of every request `server` received, in order.
inline QList<QByteArray> headerBlocks(const HttpFixture &server)
{
    QList<QByteArray> blocks;
    const QList<RecordedRequest> requests = server.requests();
    for (const RecordedRequest &request : requests) {
        blocks.append(request.headerBlock());
    }
    return blocks;
}

} // namespace quillar::test
