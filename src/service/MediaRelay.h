#pragma once

#include "service/Api.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QThread;

namespace quillar {

class RelayWorker;
struct RelayRoutes;

// A small HTTP relay on 127.0.0.1 through which the media engine fetches authenticated media.
//
// The engine is handed a relay address instead of the real one and no request headers at all.
// For every request the relay fetches the real address itself and adds the headers that
// `HeaderRule` gives for that address (Api::mediaHeaders: the bearer token only on the service's
// own origin), deciding again at every redirect hop, which the relay follows itself. Playlists
// are rewritten so that each address they name comes back through the relay too. The engine's
// demuxer therefore never holds the token and cannot carry it to another host.
//
// The relay listens on an ephemeral port, is started on first use and runs on a thread of its
// own. It answers only loopback peers that address it as 127.0.0.1:<port> and do not come from
// another site (Origin, Sec-Fetch-Site), and only the addresses it issued: each names a live
// prefix (a random 128-bit prefix per opened source) and carries the target signed with that
// prefix's own random key, so holding a prefix does not make the relay fetch anything else.
// Connections that have not named a live prefix yet are bounded on their own (a short head
// time-out, the oldest dropped first), and each prefix has a budget of its own, so other local
// processes holding connections cannot keep the engine's requests out. Failures upstream become
// HTTP errors or closed connections; the relay neither retries nor buffers media (a stalled
// upstream stalls the client), so the engine's own error handling and watchdogs see what they would
// see without it.
//
// The public functions are called on the thread that created the relay (the UI thread); they
// never wait for the relay's thread. The header rule also runs on that thread, once per origin
// (scheme, host and port, all it may depend on): its answer is kept, so that media requests do
// not wait for a busy UI thread, until the session changes (a sign-in, a sign-out, a new token)
// or forgetHeaders() is called.
class MediaRelay : public QObject
{
    Q_OBJECT

public:
    // The headers for one upstream address, decided by its origin alone. Runs on the relay
    // owner's thread.
    using HeaderRule = std::function<HeaderList(const QUrl &)>;

    struct Limits
    {
        // Client connections that have not named a live prefix yet (any local process can
        // open them): beyond this many the oldest is dropped.
        int maxUnnamedConnections = 16;
        int maxConnectionsPerPrefix = 16;      // held at once under one prefix (one engine)
        int maxRedirects = 8;                  // hops followed for one request
        qsizetype maxPlaylistBytes = 8 << 20;  // a larger playlist is refused
        qsizetype maxUriLength = 4096;         // of an address relayed or named by a playlist
        qsizetype maxRequestHeadBytes = 16384; // a larger request head is refused
        std::chrono::milliseconds requestHeadTimeout{3000}; // to receive a request head
        qint64 streamBufferBytes = 1 << 20; // unsent bytes per connection before reading pauses
    };

    explicit MediaRelay(HeaderRule rule, Limits limits, QObject *parent = nullptr);
    explicit MediaRelay(HeaderRule rule = &Api::mediaHeaders, QObject *parent = nullptr);
    ~MediaRelay() override;
    MediaRelay(const MediaRelay &) = delete;
    MediaRelay &operator=(const MediaRelay &) = delete;

    // The process-wide relay, using Api::mediaHeaders; made at first use, owned by the
    // application object.
    static MediaRelay *instance();

    // The address to hand the engine for `target`, under a prefix that lives as long as `owner`
    // (normally the engine that opens it): the first call for an owner makes its prefix, and the
    // prefix is forgotten when the owner is destroyed. Addresses that are not http or https
    // (local files, ...) are returned unchanged; an http(s) address the relay cannot carry
    // (too long) becomes an address that answers 404, never the original.
    QUrl address(QObject *owner, const QUrl &target);

    // The same with explicit prefixes, for callers that manage the lifetime themselves.
    QString addPrefix();
    void removePrefix(const QString &prefix);
    QUrl address(const QString &prefix, const QUrl &target) const;

    // The header rule is asked again for every origin from the next request on.
    void forgetHeaders();

    // The listening port (0 if the relay could not start).
    quint16 port() const;
    // Prefixes now live.
    int livePrefixes() const;
    // Client connections now held.
    int openConnections() const;

    // How a relay address is made: "http://127.0.0.1:<port>/<prefix>/u/<base64url of the
    // target>/<base64url of its signature under the prefix's key>/<file name>". The file name
    // is only a hint for the decoder (the extension).
    static QUrl relayAddress(quint16 port, const QString &prefix, QByteArrayView key,
                             const QUrl &target);
    // The address a relay address stands for; empty when `address` is not one.
    static QUrl targetOf(const QUrl &address);

private:
    void start();

    HeaderRule m_rule;
    Limits m_limits;
    QThread *m_thread = nullptr;
    RelayWorker *m_worker = nullptr;
    std::shared_ptr<RelayRoutes> m_routes;
    quint16 m_port = 0;
    QHash<QObject *, QString> m_ownerPrefixes;
};

} // namespace quillar
