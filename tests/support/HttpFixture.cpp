/*
 * Runs a real HTTP server on its own thread and answers requests with responses scripted by the
 * test. Each request is recorded, matched to a route by method and path, and then answered,
 * delayed, held or cut off partway. The test thread and the server's workers share the routes,
 * records and counters under one mutex, and a condition variable wakes the waiting workers. stop()
 * has to wake those workers before it can join the server thread.
 */
#include "HttpFixture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <QFile>
#include <QHash>
#include <thread>

namespace quillar::test {

namespace {
// A held request occupies one worker, so 32 held at once leave none to answer a 33rd.
constexpr size_t kWorkers = 32;
} // namespace

FixtureResponse FixtureResponse::json(QByteArray body, int status)
{
    return text(std::move(body), QByteArrayLiteral("application/json"), status);
}

FixtureResponse FixtureResponse::text(QByteArray body, QByteArray contentType, int status)
{
    FixtureResponse r;
    r.status = status;
    r.body = std::move(body);
    if (!contentType.isEmpty()) {
        r.headers.append({QByteArrayLiteral("Content-Type"), std::move(contentType)});
    }
    return r;
}

FixtureResponse FixtureResponse::silent()
{
    FixtureResponse r;
    r.neverAnswer = true;
    return r;
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(), [&](const auto &h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // The first match wins when a header is repeated. A missing header and an empty one both give
    // an empty result; hasHeader() tells them apart.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

QUrlQuery RecordedRequest::queryItems() const
{
    // Form encoding: "+" stands for a space.
    QByteArray q = query;
    // `q=a+b` becomes `q=a%20b`, while a literal plus sent as %2B stays as it is.
    q.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(q));
}

QByteArray RecordedRequest::headerBlock() const
{
    // Rebuilt from the recorded fields, not from the received bytes. The path was stored decoded
    // and is encoded again with its slashes kept, so "/a b" gives "/a%20b"; the query was stored
    // raw and is added unchanged.
    QByteArray block = method + ' ' + QUrl::toPercentEncoding(path, "/") +
                       (query.isEmpty() ? QByteArray() : '?' + query) + " HTTP/1.1";
    for (const auto &[name, value] : headers) {
        block += "\r\n" + name + ": " + value;
    }
    return block;
}

// State shared by the test thread and the workers. `mutex` guards the routes, fallback, requests
// and counters as well as `stopping`; the port is set before the server thread starts.
struct HttpFixture::Private
{
    httplib::Server server;
    std::thread thread;
    QString address;
    QString folder;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    int releases = 0;
    QHash<QString, QList<FixtureResponse>> routes; // "METHOD path"
    FixtureResponse fallback = FixtureResponse::json(
        R"({"error":{"message":"No such route in the fixture","code":"not_found"}})", 404);
    QList<RecordedRequest> requests;
    int answered = 0;

    // The caller must hold `mutex`, since this may shorten the route's list. An exact method is
    // preferred to "*". Responses are used up in order and the last one repeats: a list of A, B
    // answers A, B, B. An empty list counts as no route.
    FixtureResponse take(const QByteArray &method, const QString &path)
    {
        for (const QString &key :
             {QString::fromLatin1(method) + QLatin1Char(' ') + path, QStringLiteral("* ") + path}) {
            auto it = routes.find(key);
            if (it != routes.end() && !it->isEmpty()) {
                return it->size() > 1 ? it->takeFirst() : it->first();
            }
        }
        return fallback;
    }

    // A request as it arrived, before it is answered.
    void record(const httplib::Request &req)
    {
        RecordedRequest record;
        record.method = QByteArray::fromStdString(req.method);
        record.path = QString::fromStdString(req.path);
        // The query is cut from the raw target because `req.path` no longer contains it, and this
        // keeps its original encoding.
        const auto mark = req.target.find('?');
        if (mark != std::string::npos) {
            record.query = QByteArray::fromStdString(req.target.substr(mark + 1));
        }
        for (const auto &[name, value] : req.headers) {
            record.headers.append(
                {QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        }
        record.body = QByteArray::fromStdString(req.body);
        record.remotePort = req.remote_port;
        // Only the append needs the lock; the record is built from the worker's own request.
        std::lock_guard lock(mutex);
        requests.append(record);
    }

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        // Recorded before any waiting, so a test can see a held request in requests() while
        // answered() does not yet count it.
        record(req);
        FixtureResponse response;
        {
            std::unique_lock lock(mutex);
            response =
                take(QByteArray::fromStdString(req.method), QString::fromStdString(req.path));
            if (response.neverAnswer) {
                // Remembering the count ties the wait to this request's arrival. If it arrives at
                // 2, the next releaseHeld() makes it 3 and frees it, while a request arriving
                // after that waits for 4. The wait gives up the mutex, so other requests go on
                // being served.
                const int generation = releases;
                wake.wait(lock, [this, generation] { return stopping || releases != generation; });
            } else if (response.delay.count() > 0) {
                // Only stop() cuts a delay short; releaseHeld() wakes the thread, but it goes back
                // to waiting for the remaining time.
                wake.wait_for(lock, response.delay, [this] { return stopping; });
            }
            // Counted before the response is written out, so the client may not have received it
            // yet.
            ++answered;
        }
        if (response.neverAnswer) {
            // Released: close without an answer.
            res.set_content_provider(1, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }

        // A whole body asked for in part: cpp-httplib answers the range (206) when the status
        // is left to it.
        if (response.status != 200 || req.ranges.empty() || response.dropAfter >= 0) {
            res.status = response.status;
        }
        QByteArray contentType;
        for (const auto &[name, value] : response.headers) {
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                contentType = value;
            }
            res.set_header(name.toStdString(), value.toStdString());
        }
        if (response.dropAfter >= 0) {
            const std::string body = response.body.toStdString();
            // The full body size is announced but only `cut` bytes are sent. For 1000 bytes and a
            // dropAfter of 300, the first call writes 300 and the next, at offset 300, stalls or
            // drops. A dropAfter of 5000 is limited to 1000, so the whole body goes out.
            const auto cut = std::min<size_t>(size_t(response.dropAfter), body.size());
            const bool stall = response.stallAtDrop;
            res.set_content_provider(
                body.size(), contentType.toStdString(),
                [this, body, cut, stall](size_t offset, size_t, httplib::DataSink &sink) {
                    if (offset < cut) {
                        sink.write(body.data() + offset, cut - offset);
                        return true;
                    }
                    if (stall) {
                        // The provider runs after handle() has returned and let go of the lock, so
                        // it can be taken again. A stall lasts until stop(); releaseHeld() does
                        // not end it.
                        std::unique_lock lock(mutex);
                        wake.wait(lock, [this] { return stopping; });
                    }
                    return false; // drop the connection mid-body
                });
            return;
        }
        res.body = response.body.toStdString();
    }
};

HttpFixture::HttpFixture(const QString &address) : d(std::make_unique<Private>())
{
    d->address = address;
    // Files of the served folder are answered before any handler: recorded as they are.
    d->server.set_file_request_handler(
        [this](const httplib::Request &req, httplib::Response &) { d->record(req); });
    auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        d->handle(req, res);
    };
    // cpp-httplib passes HEAD requests to the Get handlers with their method unchanged, so a "GET"
    // route does not match them but a "*" route does.
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Patch(".*", handler);
    d->server.Delete(".*", handler);
    d->server.Options(".*", handler);
    // An idle kept-alive connection also occupies a worker; one second frees it soon.
    d->server.set_keep_alive_timeout(1);
    // Held requests keep their worker until released, so the pool is wider
    // than cpp-httplib's default of eight: a test can hold many and still be
    // answered on another connection.
    d->server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // Bound here rather than on the thread, so the system-chosen port is known before url() or
    // origin() is used.
    d->port = d->server.bind_to_any_port(address.toStdString());
    if (d->port <= 0) {
        qFatal("HttpFixture: cannot listen on %s", qPrintable(address));
    }
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // cpp-httplib's stop() does nothing until the accept loop has begun, and
    // the loop would then run for ever: a fixture destroyed at once (a test
    // that sends it nothing, on a loaded machine) would hang in join().
    while (!d->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpFixture::~HttpFixture()
{
    stop();
}

void HttpFixture::releaseHeld()
{
    {
        // Changed under the lock so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        std::lock_guard lock(d->mutex);
        ++d->releases;
    }
    d->wake.notify_all();
}

void HttpFixture::stop()
{
    {
        std::lock_guard lock(d->mutex);
        // Must come before the join: the server thread waits for its workers, and held or stalled
        // ones end only when they see this flag. It is never cleared, so a stopped fixture stays
        // stopped.
        d->stopping = true;
    }
    d->wake.notify_all();
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
}

QUrl HttpFixture::origin() const
{
    return QUrl(QStringLiteral("http://%1:%2").arg(d->address).arg(d->port));
}

QUrl HttpFixture::url(const QString &path) const
{
    // Adds the leading slash itself, as serve(), redirect() and stallAfter() do. on(),
    // onSequence() and requests() expect it in the path: url("a/b") goes with on("GET", "/a/b",
    // ...).
    return QUrl(QStringLiteral("http://%1:%2/%3").arg(d->address).arg(d->port).arg(path));
}

void HttpFixture::serveFolder(const QString &folder)
{
    d->folder = folder;
    d->server.set_file_extension_and_mimetype_mapping("m3u8", "application/vnd.apple.mpegurl");
    d->server.set_file_extension_and_mimetype_mapping("ts", "video/mp2t");
    d->server.set_file_extension_and_mimetype_mapping("m4s", "video/iso.segment");
    d->server.set_file_extension_and_mimetype_mapping("mkv", "video/x-matroska");
    d->server.set_file_extension_and_mimetype_mapping("vtt", "text/vtt");
    // A GET for a file that exists in the folder is answered before handle(), so a route for the
    // same path is not consulted and answered() does not count it.
    d->server.set_mount_point("/", folder.toStdString());
}

void HttpFixture::serve(const QString &path, QByteArray body, QByteArray contentType)
{
    on("GET", QLatin1Char('/') + path,
       FixtureResponse::text(std::move(body), std::move(contentType)));
}

void HttpFixture::redirect(const QString &path, const QUrl &target, int status)
{
    FixtureResponse response;
    response.status = status;
    response.headers.append({QByteArrayLiteral("Location"), target.toEncoded()});
    on("GET", QLatin1Char('/') + path, std::move(response));
}

void HttpFixture::stallAfter(const QString &path, const QString &file, qint64 bytes)
{
    // The file is looked up in the folder given to serveFolder(), which must therefore be called
    // first.
    QFile f(d->folder + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("HttpFixture: no file %s", qPrintable(file));
    }
    FixtureResponse response = FixtureResponse::text(f.readAll(), "video/x-matroska");
    response.dropAfter = bytes;
    response.stallAtDrop = true;
    on("GET", QLatin1Char('/') + path, std::move(response));
}

int HttpFixture::port() const
{
    return d->port;
}

void HttpFixture::on(const QByteArray &method, const QString &path, FixtureResponse response)
{
    // A list of one is never used up, so this response answers every matching request until it is
    // replaced.
    onSequence(method, path, {std::move(response)});
}

void HttpFixture::onSequence(const QByteArray &method, const QString &path,
                             QList<FixtureResponse> responses)
{
    std::lock_guard lock(d->mutex);
    // Replaces the earlier list for this method and path, including any responses not yet used.
    d->routes[QString::fromLatin1(method) + QLatin1Char(' ') + path] = std::move(responses);
}

void HttpFixture::setDefault(FixtureResponse response)
{
    std::lock_guard lock(d->mutex);
    d->fallback = std::move(response);
}

void HttpFixture::reset()
{
    std::lock_guard lock(d->mutex);
    // Held requests stay held and still add to `answered` once released. The default response and
    // the served folder are kept as well.
    d->routes.clear();
    d->requests.clear();
    d->answered = 0;
}

void HttpFixture::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

QList<RecordedRequest> HttpFixture::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

QList<RecordedRequest> HttpFixture::requests(const QString &path) const
{
    std::lock_guard lock(d->mutex);
    QList<RecordedRequest> matching;
    for (const RecordedRequest &r : d->requests) {
        if (r.path == path) {
            matching.append(r);
        }
    }
    return matching;
}

int HttpFixture::requestCount(const QString &path) const
{
    // An empty path counts all requests. The lock is left to requests(), because the mutex is not
    // recursive and taking it here too would deadlock.
    return path.isEmpty() ? int(requests().size()) : int(requests(path).size());
}

int HttpFixture::answered() const
{
    std::lock_guard lock(d->mutex);
    return d->answered;
}

} // namespace quillar::test
