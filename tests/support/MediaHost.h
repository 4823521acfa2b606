#pragma once

#include <memory>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace quillar::test {

// One request a MediaHost received.
struct HostRequest
{
    QByteArray method;
    QString path;
    QList<QPair<QByteArray, QByteArray>> headers;

    [[nodiscard]] bool hasHeader(const QByteArray &name) const;
    [[nodiscard]] QByteArray header(const QByteArray &name) const; // case-insensitive name
};

// A media web server for tests, on a loopback address of its choice (127.0.0.1, 127.0.0.2, ...:
// Linux routes all of 127/8 to the loopback interface) with an ephemeral port, on threads of its
// own. It serves the files of a folder (byte ranges included), scripted bodies, redirects and
// stalled answers, and records every request with its headers as it arrives.
class MediaHost
{
public:
    explicit MediaHost(const QString &address, const QString &folder = QString());
    ~MediaHost();
    MediaHost(const MediaHost &) = delete;
    MediaHost &operator=(const MediaHost &) = delete;

    [[nodiscard]] QUrl url(const QString &path) const; // "http://<address>:<port>/<path>"
    [[nodiscard]] int port() const;

    // Answers GET `path` with `body` (whole, or the asked byte range).
    void serve(const QString &path, QByteArray body, QByteArray contentType);
    // Answers GET `path` with a redirect to `target`.
    void redirect(const QString &path, const QUrl &target, int status = 302);
    // Answers GET `path` with the file `file` of the folder, announcing its whole length but
    // sending only its first `bytes` and then nothing more until stop(): a stalled upstream.
    void stallAfter(const QString &path, const QString &file, qint64 bytes);

    [[nodiscard]] QList<HostRequest> requests() const;
    void clearRequests();
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quillar::test
