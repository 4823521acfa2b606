/*
 * Builds paths and URLs for files in the test media directory and runs a small HTTP server on the
 * thread's event loop. A test calls listen(), hands url() to the client and later looks in
 * requests. Each connection collects bytes in its own buffer until a header block is complete,
 * then gets one reply and is closed. The requested path is not looked at, so every name yields the
 * same file.
 */
#pragma once

// Helpers of the real-libmpv playback tests: the generated media, tracking a task's outcome
// without blocking, and a loopback HTTP server that serves a file and records the requests.

#include "playback/PlayerEngine.h"
#include "TaskOutcome.h"

#include <memory>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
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

// Serves one file over HTTP/1.1 on loopback (with byte ranges) and records every request's
// header block.
class FileServer : public QObject
{
public:
    explicit FileServer(const QString &path, QObject *parent = nullptr)
        : QObject(parent), m_path(path)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    // Port 0 lets the system pick a free port, so url() is right only after this has returned
    // true.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url(const QString &name) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(name));
    }
    // Header blocks of the requests received so far.
    QList<QByteArray> requests;

private:
    void onReadable(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        // The headers may arrive in pieces; the part read so far stays buffered until the next
        // readyRead.
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + 4);
        requests.append(head);

        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        const qint64 size = file.size();
        qint64 from = 0;
        static const QRegularExpression range(QStringLiteral("(?im)^range:\\s*bytes=(\\d+)-"));
        const QRegularExpressionMatch m = range.match(QString::fromLatin1(head));
        const bool partial = m.hasMatch();
        // Clamped so that Content-Length cannot go negative. For a file of 1000 bytes,
        // "bytes=100-" gives length 900 and "Content-Range: bytes 100-999/1000".
        if (partial)
            from = qMin(m.captured(1).toLongLong(), size);
        file.seek(from);
        QByteArray reply = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        reply += "Content-Type: video/x-matroska\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
        reply += "Content-Length: " + QByteArray::number(size - from) + "\r\n";
        if (partial) {
            reply += "Content-Range: bytes " + QByteArray::number(from) + "-" +
                     QByteArray::number(size - 1) + "/" + QByteArray::number(size) + "\r\n";
        }
        reply += "\r\n";
        s->write(reply);
        s->write(file.readAll());
        // Closes only after the queued bytes are written; the disconnected signal then deletes the
        // socket.
        s->disconnectFromHost();
    }

    QString m_path;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace quillar::test
