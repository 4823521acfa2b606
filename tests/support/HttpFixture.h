#pragma once

#include <chrono>
#include <memory>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace quillar::test {

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// One scripted answer of the fixture server.
struct FixtureResponse
{
    int status = 200;
    RawHeaders headers; // sent as given (Content-Type included)
    QByteArray body;
    std::chrono::milliseconds delay{0}; // wait this long before answering
    bool neverAnswer = false;           // hold the request until released or stopped
    // Announce the whole body (Content-Length), send only this many bytes of it
    // and close the connection. Negative: send everything.
    qint64 dropAfter = -1;
    // With dropAfter: after those bytes send nothing more until the server stops (a stalled
    // upstream) instead of closing at once.
    bool stallAtDrop = false;

    // A body with "Content-Type: application/json" (no charset).
    static FixtureResponse json(QByteArray body, int status = 200);
    // A body with the given Content-Type (none when empty).
    static FixtureResponse text(QByteArray body, QByteArray contentType, int status = 200);
    static FixtureResponse silent(); // never answers

    FixtureResponse &withDelay(std::chrono::milliseconds d)
    {
        delay = d;
        return *this;
    }
    FixtureResponse &withHeader(QByteArray name, QByteArray value)
    {
        headers.append({std::move(name), std::move(value)});
        return *this;
    }
};

// One request the fixture received.
struct RecordedRequest
{
    QByteArray method;
    QString path;       // without the query, percent-decoded
    QByteArray query;   // the raw query text after "?", as sent
    RawHeaders headers; // as received (names as sent)
    QByteArray body;
    int remotePort = 0; // the client's port: equal ports mean a reused connection

    [[nodiscard]] bool hasHeader(const QByteArray &name) const;
    [[nodiscard]] QByteArray header(const QByteArray &name) const; // case-insensitive name
    [[nodiscard]] QUrlQuery queryItems() const;
    // The request line and the header lines as received ("GET /x HTTP/1.1\r\nName: value..."),
    // without the blank line that ends them.
    [[nodiscard]] QByteArray headerBlock() const;
};

// A scripted HTTP/1.1 server on a loopback address (127.0.0.1 unless told: Linux routes all
// of 127/8 to the loopback interface, so 127.0.0.2 plays another host) with an ephemeral port,
// running on threads of its own. Answers are scripted per method and path, or are the files
// of a folder (byte ranges included); every request is recorded with its headers as it
// arrives. The one HTTP server of the tests: for anything that talks HTTP, media included.
class HttpFixture
{
public:
    explicit HttpFixture(const QString &address = QStringLiteral("127.0.0.1"));
    ~HttpFixture();
    HttpFixture(const HttpFixture &) = delete;
    HttpFixture &operator=(const HttpFixture &) = delete;

    [[nodiscard]] QUrl origin() const; // "http://<address>:<port>"
    [[nodiscard]] int port() const;
    // "http://<address>:<port>/<path>"; `path` without its leading "/".
    [[nodiscard]] QUrl url(const QString &path) const;

    // Answers GET for the files under `folder` (their paths as the request paths, byte ranges
    // included, media types by extension) before any script.
    void serveFolder(const QString &folder);
    // Answers GET `path` (without its leading "/", as for url()) with `body` (whole, or the
    // asked byte range).
    void serve(const QString &path, QByteArray body, QByteArray contentType);
    // Answers GET `path` with a redirect to `target`.
    void redirect(const QString &path, const QUrl &target, int status = 302);
    // Answers GET `path` with the file `file` of the served folder, announcing its whole length
    // but sending only its first `bytes` and then nothing more until stop().
    void stallAfter(const QString &path, const QString &file, qint64 bytes);

    // Answers `method` (GET, POST, ... or "*" for any) on `path` (no query)
    // with `response` from now on, replacing earlier scripts of that route.
    void on(const QByteArray &method, const QString &path, FixtureResponse response);
    // Answers the next requests of the route in turn; the last one repeats.
    void onSequence(const QByteArray &method, const QString &path,
                    QList<FixtureResponse> responses);
    // The answer to unscripted routes (by default 404 with a JSON error).
    void setDefault(FixtureResponse response);
    // Forgets the scripts and the recorded requests.
    void reset();
    // Forgets the recorded requests only.
    void clearRequests();

    [[nodiscard]] QList<RecordedRequest> requests() const;
    [[nodiscard]] QList<RecordedRequest> requests(const QString &path) const;
    [[nodiscard]] int requestCount(const QString &path = QString()) const;
    // Answers handed over for sending (after any delay), scripted drops included.
    [[nodiscard]] int answered() const;

    // Lets go of the requests held by neverAnswer: their connections close
    // without an answer.
    void releaseHeld();
    // Releases held requests and stops serving; the destructor does this too.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quillar::test
