/*
 * Serves media over HTTP from a mounted folder and from paths that tests register one by one, for
 * fixed bodies, redirects and streams that stall partway. A hook that runs ahead of routing logs
 * the request and lets it continue. The log and the stop flag are shared between the test and the
 * server's workers under one mutex. Stalled streams wait on that flag, so stopping sets it and
 * wakes them before joining the server thread.
 */
#include "MediaHost.h"

#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <QFile>
#include <QHash>
#include <thread>

namespace quillar::test {

bool HostRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Returns the first match, or an empty array when there is none; use hasHeader() to tell a missing
// header from an empty one.
QByteArray HostRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

struct MediaHost::Private
{
    httplib::Server server;
    std::thread thread;
    QString address;
    QString folder;
    int port = 0;

    // Guards the stop flag and the request log. The address, folder and port are set before the
    // server thread starts and do not change afterwards.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    QList<HostRequest> requests;
};

MediaHost::MediaHost(const QString &address, const QString &folder) : d(std::make_unique<Private>())
{
    d->address = address;
    d->folder = folder;
    // Runs before routing, so requests that end in a 404 are logged as well. The record is built
    // first and the lock is held just for the append.
    d->server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        HostRequest record;
        record.method = QByteArray::fromStdString(req.method);
        record.path = QString::fromStdString(req.path);
        for (const auto &[name, value] : req.headers) {
            record.headers.append(
                {QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        }
        std::lock_guard lock(d->mutex);
        d->requests.append(record);
        // Unhandled passes the request on to the mounted folder and the registered paths; Handled
        // would end it here.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // With an empty folder nothing is mounted, and only registered paths answer. The mappings set
    // the Content-Type by file extension for files served from the mount.
    if (!folder.isEmpty()) {
        d->server.set_file_extension_and_mimetype_mapping("m3u8", "application/vnd.apple.mpegurl");
        d->server.set_file_extension_and_mimetype_mapping("ts", "video/mp2t");
        d->server.set_file_extension_and_mimetype_mapping("m4s", "video/iso.segment");
        d->server.set_file_extension_and_mimetype_mapping("mkv", "video/x-matroska");
        d->server.set_file_extension_and_mimetype_mapping("vtt", "text/vtt");
        d->server.set_mount_point("/", folder.toStdString());
    }
    d->server.set_keep_alive_timeout(1);
    // Port 0 is not requested by hand: the system picks a free one, and url() needs it as soon as
    // the constructor returns.
    d->port = d->server.bind_to_any_port(address.toStdString());
    if (d->port <= 0) {
        qFatal("MediaHost: cannot listen on %s", qPrintable(address));
    }
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // cpp-httplib's stop() does nothing until the accept loop has begun, and
    // the loop would then run for ever: a fixture destroyed at once (a test
    // that sends it nothing, on a loaded machine) would hang in join().
    while (!d->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

MediaHost::~MediaHost()
{
    stop();
}

// The flag has to be set and announced before the join, because a stalled stream occupies its
// worker until then. A second call finds the thread already joined and skips the shutdown.
void MediaHost::stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
}

// The path is given without a leading slash, as in the registering methods: "a/b.ts" becomes
// "/a/b.ts".
QUrl MediaHost::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://%1:%2/%3").arg(d->address).arg(d->port).arg(path));
}

int MediaHost::port() const
{
    return d->port;
}

// The handler keeps its own copies of the body and type, since it outlives this call. cpp-httplib
// checks the mounted folder first, so a file of the same name there takes precedence, and it reads
// the path as a pattern in which regex characters keep their meaning.
void MediaHost::serve(const QString &path, QByteArray body, QByteArray contentType)
{
    d->server.Get('/' + path.toStdString(),
                  [body, contentType](const httplib::Request &, httplib::Response &res) {
                      res.set_content(body.toStdString(), contentType.toStdString());
                  });
}

void MediaHost::redirect(const QString &path, const QUrl &target, int status)
{
    // Encoded once here, because a header value cannot carry raw spaces or non-ASCII text: "/a b"
    // is sent as "/a%20b".
    const std::string location = target.toEncoded().toStdString();
    d->server.Get('/' + path.toStdString(),
                  [location, status](const httplib::Request &, httplib::Response &res) {
                      res.status = status;
                      res.set_header("Location", location);
                  });
}

// The file is read in full at registration, so a missing one aborts here and not during a request,
// and later changes to it are not seen.
void MediaHost::stallAfter(const QString &path, const QString &file, qint64 bytes)
{
    QFile f(d->folder + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("MediaHost: no file %s", qPrintable(file));
    }
    const std::string body = f.readAll().toStdString();
    // For a 1000-byte file and a limit of 300, bytes 0 to 299 are sent and the stream then hangs
    // with 1000 announced. A limit at or past the end sends the whole file without stalling.
    const auto cut = std::min<size_t>(size_t(bytes), body.size());
    d->server.Get('/' + path.toStdString(), [this, body, cut](const httplib::Request &,
                                                              httplib::Response &res) {
        res.set_content_provider(body.size(), "video/x-matroska",
                                 [this, body, cut](size_t offset, size_t, httplib::DataSink &sink) {
                                     // The offset counts from the start of the file, so a range
                                     // request starting at byte 500 with a limit of 300 stalls
                                     // without sending any body.
                                     if (offset < cut) {
                                         sink.write(body.data() + offset, cut - offset);
                                         return true;
                                     }
                                     std::unique_lock lock(d->mutex);
                                     // Waiting gives up the mutex, so other requests can still be
                                     // logged. Once stopped, returning false ends the connection.
                                     d->wake.wait(lock, [this] { return d->stopping; });
                                     return false;
                                 });
    });
}

QList<HostRequest> MediaHost::requests() const
{
    // The copy is made under the lock, so the caller can walk it while new requests arrive.
    std::lock_guard lock(d->mutex);
    return d->requests;
}

void MediaHost::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

} // namespace quillar::test
