#include "service/MediaRelay.h"

#include "service/HlsRewrite.h"
#include "service/HttpSupport.h"
#include "service/RelayHead.h"
#include "service/Session.h"

#include <atomic>
#include <mutex>
#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

// Addresses can carry signed query parameters and requests carry the token: this category logs
// neither, only hosts, statuses and reasons.
Q_LOGGING_CATEGORY(lcRelay, "quillar.service.relay", QtWarningMsg)

namespace quillar {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr QByteArrayView kAddressMark("u");
constexpr qsizetype kKeyBytes = 32;

bool isHttp(const QUrl &url)
{
    // QUrl keeps the scheme in lower case, so these comparisons also accept an address written
    // with "HTTP".
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The last path segment of `target`, reduced to characters that are safe in a path, so the
// relay address still ends in the original file name (demuxers look at the extension).
QByteArray fileNameHint(const QUrl &target)
{
    const QString name = target.fileName();
    QByteArray out;
    for (const QChar c : name) {
        if (out.size() >= 64) {
            break;
        }
        // Other characters are dropped, not escaped: "My Film.ts" gives "MyFilm.ts". What passes
        // is ASCII, so the narrowing to char below loses nothing.
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
            c == QLatin1Char('-') || c == QLatin1Char('_')) {
            out.append(char(c.unicode()));
        }
    }
    return out.isEmpty() ? QByteArray("media") : out;
}

QByteArray statusText(int code)
{
    switch (code) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Error";
    }
}

QByteArray errorResponse(int code)
{
    const QByteArray reason = statusText(code);
    // The length counts the newline after the reason: "Not Found" has 9 characters, so 10 is
    // announced.
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason +
           "\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(reason.size() + 1) + "\r\nConnection: close\r\n\r\n" + reason + '\n';
}

} // namespace

// The live prefixes with their signing keys, and the connection count, shared by the owner's
// thread and the relay's.
struct RelayRoutes
{
    mutable std::mutex mutex;
    QHash<QString, QByteArray> keys; // by live prefix
    std::atomic<int> connections{0};

    // The key of a live prefix; empty when the prefix is not live.
    QByteArray keyOf(const QString &prefix) const
    {
        std::lock_guard lock(mutex);
        return keys.value(prefix);
    }
};

// One client connection: reads one request, fetches it upstream hop by hop, answers, closes.
class RelayConnection : public QObject
{
public:
    RelayConnection(RelayWorker *worker, QTcpSocket *socket, quint64 id);
    ~RelayConnection() override;

    void onHeaders(HeaderList headers);

private:
    void onReadable();
    bool handleHead(const QByteArray &head);
    friend class RelayWorker;
    // Ends a connection that has not named a live prefix, to make room for a newer one.
    void drop();
    // Reads what the client has sent so far without waiting, as if it had just arrived.
    void readWaiting();
    void fail(int code);
    void startHop(QUrl url);
    void onUpstreamData();
    void onUpstreamFinished();
    bool takeHead(); // true once the answer's head is decided
    void followRedirect();
    void sendHead();
    void pump();
    void finishPlaylist();
    void close();

    RelayWorker *m_worker;
    QTcpSocket *m_socket;
    quint64 m_id;
    QTimer m_headTimer;
    QByteArray m_buffer;
    bool m_requestRead = false;

    QByteArray m_method;
    QString m_prefix;
    QByteArray m_key; // the prefix's signing key, for the addresses a playlist names
    QUrl m_url;       // the address of the current hop
    // Counts redirects over the whole request; a new hop does not reset it, so a redirect loop
    // ends at the limit.
    int m_hops = 0;
    QList<QPair<QByteArray, QByteArray>> m_forward; // client headers passed upstream

    // Null while no fetch is running: before the first hop, between hops and after a failure.
    // Handlers test it before they touch the reply.
    QPointer<QNetworkReply> m_reply;
    // Decided means it is known whether the answer is streamed or rewritten; sent means bytes of
    // it went to the client. A playlist stays decided but unsent until it is complete, so a late
    // failure can still become an error answer.
    bool m_headDecided = false;
    bool m_headSent = false;
    bool m_playlist = false;
    bool m_closing = false;
    QByteArray m_playlistBody;
};

class RelayWorker : public QObject
{
public:
    RelayWorker(QTcpServer *server, std::shared_ptr<RelayRoutes> routes, MediaRelay::Limits limits,
                MediaRelay *owner, MediaRelay::HeaderRule rule, quint16 port)
        : m_server(server), m_routes(std::move(routes)), m_limits(limits), m_owner(owner),
          m_rule(std::move(rule)), m_port(port)
    {
        server->setParent(this);
        connect(server, &QTcpServer::newConnection, this, &RelayWorker::accept);
    }

    const MediaRelay::Limits &limits() const { return m_limits; }
    RelayRoutes &routes() { return *m_routes; }
    quint16 port() const { return m_port; }
    QByteArray expectedHost() const { return "127.0.0.1:" + QByteArray::number(m_port); }

    QNetworkAccessManager *network()
    {
        // Created on first use, which happens in the relay's thread. The constructor runs in the
        // owner's thread, before the worker is moved.
        if (m_network == nullptr) {
            m_network = new QNetworkAccessManager(this);
            m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        return m_network;
    }

    // The headers for `url`, handed to connection `id` on this thread (dropped if that
    // connection is gone by then). The rule depends on the address's origin alone, so its
    // answer for an origin is kept until the owner says it may have changed (forgetHeaders);
    // only an origin not asked yet waits for the owner's thread, which may be busy.
    void requestHeaders(quint64 id, const QUrl &url)
    {
        const QString origin = originKey(url);
        if (const auto known = m_headers.constFind(origin); known != m_headers.cend()) {
            QMetaObject::invokeMethod(
                this, [this, id, headers = *known]() mutable { deliver(id, std::move(headers)); },
                Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            m_owner,
            [rule = m_rule, url, worker = this, id, origin, epoch = m_headersEpoch] {
                HeaderList headers = rule ? rule(url) : HeaderList{};
                QMetaObject::invokeMethod(
                    worker,
                    [worker, id, origin, epoch, headers = std::move(headers)]() mutable {
                        // Not kept if forgotten meanwhile: the owner's notice was sent after
                        // this answer and reached this thread first.
                        if (epoch == worker->m_headersEpoch) {
                            worker->m_headers.insert(origin, headers);
                        }
                        worker->deliver(id, std::move(headers));
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    // Every origin's headers are asked of the rule again from now on.
    void forgetHeaders()
    {
        ++m_headersEpoch;
        m_headers.clear();
    }

    // Connection `id` named live `prefix`: it leaves the unnamed ones and takes a place of that
    // prefix's budget. False when the prefix has no place left.
    bool name(quint64 id, const QString &prefix)
    {
        int &count = m_named[prefix];
        if (count >= m_limits.maxConnectionsPerPrefix) {
            return false;
        }
        ++count;
        m_unnamed.removeOne(id);
        m_prefixOf.insert(id, prefix);
        return true;
    }

    void forget(quint64 id)
    {
        m_connections.remove(id);
        m_unnamed.removeOne(id);
        if (const auto named = m_prefixOf.constFind(id); named != m_prefixOf.cend()) {
            if (--m_named[*named] <= 0) {
                m_named.remove(*named);
            }
            m_prefixOf.erase(named);
        }
        m_routes->connections.fetch_sub(1);
    }

private:
    void deliver(quint64 id, HeaderList headers)
    {
        if (RelayConnection *c = m_connections.value(id)) {
            c->onHeaders(std::move(headers));
        }
    }

    static QString originKey(const QUrl &url)
    {
        const QString scheme = url.scheme().toLower();
        const int defaultPort = scheme == QLatin1String("https")  ? 443
                                : scheme == QLatin1String("http") ? 80
                                                                  : -1;
        return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
               QString::number(url.port(defaultPort));
    }

    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            if (!socket->peerAddress().isLoopback()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // Connections that have not named a live prefix yet are bounded on their own, the
            // oldest going first: any local process can open them, and holding many idle ones
            // must not keep the engine's next request (which names its prefix at once) out.
            while (m_unnamed.size() >= m_limits.maxUnnamedConnections && !m_unnamed.isEmpty()) {
                const quint64 oldestId = m_unnamed.first();
                if (RelayConnection *oldest = m_connections.value(oldestId)) {
                    // A request head already on its way is read first: the engine's connection
                    // names its prefix with it and so is not the one to go.
                    oldest->readWaiting();
                }
                if (m_unnamed.isEmpty() || m_unnamed.first() != oldestId) {
                    continue;
                }
                if (RelayConnection *oldest = m_connections.value(oldestId)) {
                    qCDebug(lcRelay) << "Connection dropped: too many without a request";
                    oldest->drop();
                }
                m_unnamed.removeOne(oldestId);
            }
            m_routes->connections.fetch_add(1);
            const quint64 id = ++m_nextId;
            m_unnamed.append(id);
            m_connections.insert(id, new RelayConnection(this, socket, id));
        }
    }

    QTcpServer *m_server;
    std::shared_ptr<RelayRoutes> m_routes;
    MediaRelay::Limits m_limits;
    MediaRelay *m_owner;
    MediaRelay::HeaderRule m_rule;
    quint16 m_port;
    QNetworkAccessManager *m_network = nullptr;
    quint64 m_nextId = 0;
    QHash<quint64, RelayConnection *> m_connections;
    QList<quint64> m_unnamed;             // connections without a live prefix yet, oldest first
    QHash<quint64, QString> m_prefixOf;   // the prefix each named connection named
    QHash<QString, int> m_named;          // named connections per prefix
    QHash<QString, HeaderList> m_headers; // by origin, as the rule last gave them
    quint64 m_headersEpoch = 0;           // counts forgetHeaders()
};

// ---- connection ----

RelayConnection::RelayConnection(RelayWorker *worker, QTcpSocket *socket, quint64 id)
    : QObject(worker), m_worker(worker), m_socket(socket), m_id(id)
{
    socket->setParent(this);
    // The head and the body leave in separate writes; without this the body would wait for
    // the player to acknowledge the head, which it may delay by up to 40 ms.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The three signals drive the connection: incoming bytes build the request, written bytes make
    // room for more of the body, and the disconnect ends in close(), which releases everything.
    connect(socket, &QTcpSocket::readyRead, this, &RelayConnection::onReadable);
    connect(socket, &QTcpSocket::bytesWritten, this, &RelayConnection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &RelayConnection::close);
    m_headTimer.setSingleShot(true);
    connect(&m_headTimer, &QTimer::timeout, this, [this] { fail(408); });
    m_headTimer.start(worker->limits().requestHeadTimeout);
    if (socket->bytesAvailable() > 0) {
        // Bytes that arrived before the connect above would raise no new signal. The call is
        // queued so that it runs after accept() has stored this connection in its table; a request
        // refused from inside the constructor could call forget() first, and the insert would then
        // leave a stale pointer behind.
        QMetaObject::invokeMethod(this, &RelayConnection::onReadable, Qt::QueuedConnection);
    }
}

RelayConnection::~RelayConnection()
{
    if (m_reply) {
        m_reply->disconnect(this);
        http::abortRunning(m_reply);
        m_reply->deleteLater();
    }
}

void RelayConnection::readWaiting()
{
    if (!m_requestRead && !m_closing) {
        m_socket->waitForReadyRead(0); // reads what is there; readyRead runs onReadable()
    }
}

void RelayConnection::drop()
{
    m_socket->abort();
    close();
}

void RelayConnection::close()
{
    if (m_closing) {
        return;
    }
    m_closing = true;
    m_headTimer.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        http::abortRunning(m_reply);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_worker->forget(m_id);
    deleteLater();
}

void RelayConnection::fail(int code)
{
    m_headTimer.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        http::abortRunning(m_reply);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_headSent) {
        // The answer has begun: only a reset tells the client it is incomplete.
        m_socket->abort();
        close();
        return;
    }
    m_headSent = true;
    m_socket->write(errorResponse(code));
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        close();
    }
}

void RelayConnection::onReadable()
{
    if (m_requestRead || m_closing) {
        m_socket->readAll(); // one request per connection; anything after it is ignored
        return;
    }
    m_buffer += m_socket->readAll();
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Without this bound a client that never sends the blank line could grow the buffer until
        // the head timer fires. The second test of the limit, further down, covers a long head
        // that arrives complete.
        if (m_buffer.size() > m_worker->limits().maxRequestHeadBytes) {
            m_requestRead = true;
            fail(431);
        }
        return;
    }
    m_requestRead = true;
    m_headTimer.stop();
    if (end > m_worker->limits().maxRequestHeadBytes) {
        fail(431);
        return;
    }
    const QByteArray head = m_buffer.left(end);
    // Drops whatever followed the head, such as a request body or a second request.
    m_buffer.clear();
    if (!handleHead(head)) {
        return;
    }
    startHop(m_url);
}

// Checks the request and fills m_method, m_prefix, m_key, m_url and m_forward; answers and
// returns false when it is refused. Only the addresses this relay issued are served: a live
// prefix, and a target signed with that prefix's key.
bool RelayConnection::handleHead(const QByteArray &head)
{
    relay::HeadRules rules;
    rules.host = m_worker->expectedHost();
    rules.origin = "http://" + rules.host;
    rules.maxUriLength = m_worker->limits().maxUriLength;
    relay::RequestHead request = relay::readRequestHead(head, rules);
    if (request.refusal != 0) {
        qCDebug(lcRelay) << "Request refused with" << request.refusal;
        fail(request.refusal);
        return false;
    }
    const QByteArray key = m_worker->routes().keyOf(request.prefix);
    if (key.isEmpty()) {
        qCDebug(lcRelay) << "Request refused: no such prefix";
        fail(404);
        return false;
    }
    if (!relay::verifyTarget(key, request.targetBytes, request.signature)) {
        qCDebug(lcRelay) << "Request refused: not an address this relay issued";
        fail(404);
        return false;
    }
    if (!m_worker->name(m_id, request.prefix)) {
        qCDebug(lcRelay) << "Request refused: the prefix has no connection left";
        fail(503);
        return false;
    }
    m_method = std::move(request.method);
    m_prefix = std::move(request.prefix);
    m_key = key;
    m_url = std::move(request.target);
    m_forward = std::move(request.forward);
    return true;
}

void RelayConnection::startHop(QUrl url)
{
    m_url = std::move(url);
    // The headers are asked for again on each hop, because what is right for one host may not be
    // right for the host a redirect leads to. The fetch starts in onHeaders().
    m_worker->requestHeaders(m_id, m_url);
}

void RelayConnection::onHeaders(HeaderList headers) // NOLINT(performance-unnecessary-value-param)
{
    if (m_closing) {
        return;
    }
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Bodies pass through byte for byte, so lengths and ranges stay true.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto &[name, value] : std::as_const(m_forward)) {
        request.setRawHeader(name, value);
    }
    for (const auto &[name, value] : headers) {
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    QNetworkAccessManager *network = m_worker->network();
    m_reply = m_method == "HEAD" ? network->head(request) : network->get(request);
    m_reply->setReadBufferSize(m_worker->limits().streamBufferBytes);
    m_headDecided = false;
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &RelayConnection::onUpstreamData);
    connect(m_reply, &QNetworkReply::readyRead, this, &RelayConnection::onUpstreamData);
    connect(m_reply, &QNetworkReply::finished, this, &RelayConnection::onUpstreamFinished);
    qCDebug(lcRelay) << "Fetching from" << m_url.host() << "hop" << m_hops
                     << (headers.isEmpty() ? "without" : "with") << "service headers";
}

// Decides what to answer once the upstream head (and, to recognise a playlist, the first bytes)
// is there. Returns false while more is needed or once the request went elsewhere.
bool RelayConnection::takeHead()
{
    if (m_headDecided) {
        return true;
    }
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status line has arrived yet. A later signal tries again, and onUpstreamFinished() deals
    // with a reply that ends without one.
    if (!statusValue.isValid()) {
        return false;
    }
    const int status = statusValue.toInt();
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        // This drops the current reply, so after a false result callers must not use m_reply.
        followRedirect();
        return false;
    }
    const bool finished = m_reply->isFinished();
    const QByteArray contentRange = m_reply->rawHeader("Content-Range");
    const bool fromStart = status == 200 || (status == 206 && contentRange.startsWith("bytes 0-"));
    bool playlist = false;
    // Error pages keep their status and text even under a playlist path, and a HEAD answer has no
    // body to rewrite.
    if (status >= 200 && status < 300 && m_method == "GET") {
        playlist = hls::isPlaylistContentType(m_reply->rawHeader("Content-Type")) ||
                   hls::hasPlaylistPath(m_url);
        // Bytes from the middle of a file say nothing about how it starts, so the first-bytes test
        // is limited to answers that begin at offset 0.
        if (!playlist && fromStart) {
            // The decoder takes anything that starts with "#EXTM3U" for HLS, whatever its type.
            const QByteArray first = m_reply->peek(64);
            playlist = hls::looksLikePlaylist(first);
            // A first read of "#EXT" could still become "#EXTM3U", so the decision waits. After
            // the end nothing more can come, and the short body is passed on as ordinary data.
            if (!playlist && !finished && hls::mayBecomePlaylist(first)) {
                return false; // not enough bytes yet to tell
            }
        }
    }
    m_headDecided = true;
    m_playlist = playlist;
    if (playlist) {
        if (status == 206) {
            // Only a range that covers the whole playlist can be rewritten.
            const QByteArray total = contentRange.mid(contentRange.indexOf('/') + 1);
            const QByteArray last = contentRange.mid(8, contentRange.indexOf('/') - 8);
            bool ok = false;
            const qint64 size = total.toLongLong(&ok);
            if (!ok || last.toLongLong() != size - 1) {
                qCWarning(lcRelay) << "Playlist refused: a partial range of it was answered";
                fail(502);
                return false;
            }
        }
        // No head is sent yet: the rewritten text has another length than the upstream one, and it
        // is not known before finishPlaylist().
        return true;
    }
    sendHead();
    return true;
}

void RelayConnection::followRedirect()
{
    const QUrl location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_reply->disconnect(this);
    http::abortRunning(m_reply);
    m_reply->deleteLater();
    m_reply = nullptr;
    const QUrl next = m_url.resolved(location);
    if (location.isEmpty() || !isHttp(next) ||
        next.toEncoded().size() > m_worker->limits().maxUriLength) {
        qCWarning(lcRelay) << "Redirect refused: not to an http or https address";
        fail(502);
        return;
    }
    if (++m_hops > m_worker->limits().maxRedirects) {
        qCWarning(lcRelay) << "Redirect refused: more than" << m_worker->limits().maxRedirects
                           << "hops";
        fail(502);
        return;
    }
    if (status == 303 && m_method != "HEAD") {
        m_method = "GET";
    }
    qCDebug(lcRelay) << "Redirected from" << m_url.host() << "to" << next.host();
    startHop(next);
}

void RelayConnection::sendHead()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray reason =
        m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    // A line break inside the reason would end the status line early and turn the rest into
    // headers.
    reason.replace('\r', ' ').replace('\n', ' ');
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                      (reason.isEmpty() ? QByteArray("Status") : reason) + "\r\n";
    // Only headers that describe the body are passed on. Those about the upstream connection, such
    // as Transfer-Encoding, do not fit here because Qt has already undone the framing; without a
    // Content-Length, closing the connection marks the end of the body.
    for (const char *name : {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges",
                             "Last-Modified", "ETag"}) {
        const QByteArray value = m_reply->rawHeader(name);
        if (!value.isEmpty()) {
            head += QByteArray(name) + ": " + value + "\r\n";
        }
    }
    head += "Connection: close\r\n\r\n";
    m_headSent = true;
    m_socket->write(head);
}

void RelayConnection::onUpstreamData()
{
    if (!m_reply || !takeHead()) {
        return;
    }
    if (m_playlist) {
        m_playlistBody += m_reply->readAll();
        // Checked while data arrives, so an endless body is stopped early. The client has seen
        // nothing yet and can still get a proper 502.
        if (m_playlistBody.size() > m_worker->limits().maxPlaylistBytes) {
            qCWarning(lcRelay) << "Playlist refused: larger than"
                               << m_worker->limits().maxPlaylistBytes << "bytes";
            fail(502);
        }
        return;
    }
    pump();
}

// Moves upstream bytes to the client while the client keeps up; reading pauses (and with it
// the upstream connection, through the reply's bounded buffer) while too much is unsent.
void RelayConnection::pump()
{
    // Also called for each bytesWritten, including those of error answers and playlists, where
    // there is nothing to move.
    if (!m_reply || !m_headSent || m_playlist || m_closing) {
        return;
    }
    const qint64 limit = m_worker->limits().streamBufferBytes;
    // The limit is tested before each chunk, so the unsent amount can pass it by up to one chunk
    // of 65536 bytes. When the loop stops on a full socket, the next bytesWritten signal continues
    // it.
    while (m_reply->bytesAvailable() > 0 && m_socket->bytesToWrite() < limit) {
        const QByteArray chunk = m_reply->read(qMin<qint64>(m_reply->bytesAvailable(), 65536));
        // A HEAD answer must not carry a body, so bytes that come anyway are read and dropped.
        if (m_method != "HEAD") {
            m_socket->write(chunk);
        }
    }
    // A finished reply may still hold data the client had no room for, so it is kept until that is
    // drained.
    if (m_reply->isFinished() && m_reply->bytesAvailable() == 0) {
        // Network, proxy and protocol failures cut the body short; the content and server
        // error codes only restate an HTTP status that was passed on as it is.
        const int error = m_reply->error();
        // A dropped connection is error 2 and counts as cut, so the client gets a reset and cannot
        // take the part for the whole. An upstream 404 is error 203: its page was delivered
        // complete and the connection closes normally.
        const bool cut = (error > 0 && error < 200) || (error > 300 && error < 400);
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
        if (cut) {
            m_socket->abort();
            close();
            return;
        }
        m_socket->disconnectFromHost();
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            close();
        }
    }
}

void RelayConnection::onUpstreamFinished()
{
    if (!m_reply) {
        return;
    }
    if (!m_headDecided) {
        // No answer came at all, so the client gets one made here: 504 for a time-out, 502 for
        // other failures.
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            const QNetworkReply::NetworkError error = m_reply->error();
            qCDebug(lcRelay) << "Upstream failed at" << m_url.host() << error;
            fail(error == QNetworkReply::TimeoutError ? 504 : 502);
            return;
        }
        // With the reply finished, takeHead() no longer waits for bytes; false here means that it
        // followed a redirect or already answered with an error.
        if (!takeHead()) {
            return;
        }
    }
    if (m_playlist) {
        finishPlaylist();
        return;
    }
    pump();
}

void RelayConnection::finishPlaylist()
{
    m_playlistBody += m_reply->readAll();
    const bool complete = m_reply->error() == QNetworkReply::NoError;
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
    if (!complete || m_playlistBody.size() > m_worker->limits().maxPlaylistBytes) {
        fail(502);
        return;
    }
    const QString prefix = m_prefix;
    const QByteArray key = m_key;
    const quint16 port = m_worker->port();
    // Every address the playlist names is issued here, signed like the engine's own.
    const hls::AddressMap map = [prefix, key, port](const QUrl &target) {
        return MediaRelay::relayAddress(port, prefix, key, target).toEncoded();
    };
    hls::RewriteLimits limits;
    limits.maxUriLength = m_worker->limits().maxUriLength;
    const hls::RewriteResult rewritten = hls::rewritePlaylist(m_playlistBody, m_url, map, limits);
    m_playlistBody.clear();
    if (!rewritten.ok) {
        qCWarning(lcRelay) << "Playlist refused:" << rewritten.error;
        fail(502);
        return;
    }
    m_headSent = true;
    m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                    "Content-Length: " +
                    QByteArray::number(rewritten.text.size()) + "\r\nConnection: close\r\n\r\n");
    m_socket->write(rewritten.text);
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        close();
    }
}

// ---- the public side ----

MediaRelay::MediaRelay(HeaderRule rule, Limits limits, QObject *parent)
    : QObject(parent), m_rule(std::move(rule)), m_limits(limits),
      m_routes(std::make_shared<RelayRoutes>())
{
    connect(Session::instance(), &Session::changed, this, &MediaRelay::forgetHeaders);
}

MediaRelay::MediaRelay(HeaderRule rule, QObject *parent) : MediaRelay(std::move(rule), {}, parent)
{}

MediaRelay::~MediaRelay()
{
    // The order matters: the finished signal has the worker deleted in its own thread, wait()
    // blocks until that thread has ended, and a QThread must not be deleted while it still runs.
    if (m_thread != nullptr) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

MediaRelay *MediaRelay::instance()
{
    // Becomes null when the relay is deleted, so a later call makes a new one instead of returning
    // a dead pointer. There is no lock here, and the header rule later runs in the thread that
    // made the first call, which therefore needs an event loop.
    static QPointer<MediaRelay> relay;
    if (!relay) {
        relay = new MediaRelay(&Api::mediaHeaders);
        // Stopped first thing as the application object goes, while it is still whole: as its
        // child the relay went last, too late for its thread to free the worker and server.
        qAddPostRoutine([] { delete relay.data(); });
    }
    return relay;
}

void MediaRelay::start()
{
    if (m_thread != nullptr) {
        return;
    }
    // Listening is done here, so the port is known at once; the server then moves to the
    // relay's thread with the worker before that thread starts.
    auto *server = new QTcpServer;
    server->setMaxPendingConnections(m_limits.maxUnnamedConnections);
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        qCWarning(lcRelay) << "The media relay cannot listen:" << server->errorString();
    }
    m_port = server->serverPort();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("MediaRelay"));
    m_worker = new RelayWorker(server, m_routes, m_limits, this, m_rule, m_port);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

void MediaRelay::forgetHeaders()
{
    if (m_worker != nullptr) {
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { worker->forgetHeaders(); }, Qt::QueuedConnection);
    }
}

QString MediaRelay::addPrefix()
{
    start();
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    QString prefix = QString::fromLatin1(bytes.toBase64(kBase64Url));
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    std::lock_guard lock(m_routes->mutex);
    m_routes->keys.insert(prefix, key);
    return prefix;
}

void MediaRelay::removePrefix(const QString &prefix)
{
    std::lock_guard lock(m_routes->mutex);
    m_routes->keys.remove(prefix);
}

QUrl MediaRelay::relayAddress(quint16 port, const QString &prefix, QByteArrayView key,
                              const QUrl &target)
{
    const QByteArray encoded = target.toEncoded();
    QUrl out;
    out.setScheme(QStringLiteral("http"));
    out.setHost(QStringLiteral("127.0.0.1"));
    out.setPort(port);
    out.setPath(QLatin1Char('/') + prefix + QLatin1Char('/') + QStringLiteral("u") +
                QLatin1Char('/') + QString::fromLatin1(encoded.toBase64(kBase64Url)) +
                QLatin1Char('/') +
                QString::fromLatin1(relay::signTarget(key, encoded).toBase64(kBase64Url)) +
                QLatin1Char('/') + QString::fromLatin1(fileNameHint(target)));
    return out;
}

QUrl MediaRelay::targetOf(const QUrl &address)
{
    const QList<QByteArray> parts = address.path().mid(1).toLatin1().split('/');
    if (address.host() != QLatin1String("127.0.0.1") || parts.size() < 4 ||
        parts.at(1) != kAddressMark) {
        return {};
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(2), kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? QUrl::fromEncoded(*decoded, QUrl::StrictMode) : QUrl();
}

QUrl MediaRelay::address(const QString &prefix, const QUrl &target) const
{
    if (!isHttp(target)) {
        return target;
    }
    const QByteArray key = m_routes->keyOf(prefix);
    if (key.isEmpty() || target.toEncoded().size() > m_limits.maxUriLength) {
        // Never the original: an address under the prefix that the relay answers with 404.
        QUrl refused = relayAddress(m_port, prefix, {}, QUrl(QStringLiteral("http://refused/")));
        refused.setPath(QStringLiteral("/%1/u/-/-/refused").arg(prefix));
        return refused;
    }
    return relayAddress(m_port, prefix, key, target);
}

QUrl MediaRelay::address(QObject *owner, const QUrl &target)
{
    if (!isHttp(target)) {
        return target;
    }
    QString prefix = m_ownerPrefixes.value(owner);
    // The first call for an owner makes its prefix and later calls reuse it, so all addresses of
    // one owner expire together.
    if (prefix.isEmpty()) {
        prefix = addPrefix();
        m_ownerPrefixes.insert(owner, prefix);
        // The owner is partly destroyed when this runs, so its pointer serves as a key and is not
        // followed. Without the removal, a new object at the same memory address would inherit the
        // old prefix.
        connect(owner, &QObject::destroyed, this, [this, owner, prefix] {
            m_ownerPrefixes.remove(owner);
            removePrefix(prefix);
        });
    }
    return address(prefix, target);
}

quint16 MediaRelay::port() const
{
    return m_port;
}

int MediaRelay::livePrefixes() const
{
    std::lock_guard lock(m_routes->mutex);
    return int(m_routes->keys.size());
}

int MediaRelay::openConnections() const
{
    // An atomic read, so it may be called from any thread; the value can be out of date as soon as
    // it is returned.
    return m_routes->connections.load();
}

} // namespace quillar
