#pragma once

#include <functional>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

namespace quillar::hls {

// What a playlist may name, and how much of it is read.
struct RewriteLimits
{
    qsizetype maxUriLength = 4096; // of a URI as written and once made absolute
};

// The outcome of rewriting one playlist. When `ok` is false the playlist must not be served at
// all and `error` says why (for logs; it names no address).
struct RewriteResult
{
    bool ok = false;
    QByteArray text;
    QString error;
};

// Turns an absolute http(s) address named by a playlist into the address the client should
// request instead. Returns an empty text to refuse the address.
using AddressMap = std::function<QByteArray(const QUrl &target)>;

// Rewrites an HLS playlist (master or media) so that every address it names goes through `map`:
// every URI line (variants, segments) and every URI attribute of a tag (EXT-X-KEY, EXT-X-MAP,
// EXT-X-MEDIA, EXT-X-I-FRAME-STREAM-INF, EXT-X-SESSION-KEY, ...). Lines and attributes are read
// as the player's own HLS reader reads them, so it cannot find an address this one missed: a
// line ends at "\n", "\r" or a NUL byte, and an attribute's value may be quoted (with backslash
// escapes) or bare, after white space or commas; every URI value is written back quoted. Relative
// addresses are resolved against `base`, the address the playlist was finally fetched from (after
// any redirects), so "../" climbs the path of that address and never leaves its host.
//
// The whole playlist is refused when any address is not http or https once resolved (file:,
// data:, no scheme against a non-http base, ...), is longer than the limit, cannot be parsed,
// or when `map` refuses it: a playlist with one address the client must not follow is not
// served in part. Other lines (tags without URI attributes, comments, blank lines) are copied
// unchanged; line ends ("\r\n", "\r", "\n" and NUL) become "\n" and a leading UTF-8
// byte-order mark is dropped.
//
// Pure: no I/O, no global state.
RewriteResult rewritePlaylist(QByteArrayView playlist, const QUrl &base, const AddressMap &map,
                              const RewriteLimits &limits = {});

// True when `body` starts like an M3U playlist ("#EXTM3U", after an optional byte-order mark
// and white space). The decoder recognises HLS by these bytes whatever the content type says.
bool looksLikePlaylist(QByteArrayView body);

// True while `start` (the first bytes received) could still grow into something that
// looksLikePlaylist() accepts: a part of the byte-order mark, white space, a part of "#EXTM3U".
bool mayBecomePlaylist(QByteArrayView start);

// True when a content type names an M3U/HLS playlist (any "...mpegurl" type).
bool isPlaylistContentType(QByteArrayView contentType);

// True when the path of `url` ends in ".m3u8" or ".m3u" (letter case ignored).
bool hasPlaylistPath(const QUrl &url);

} // namespace quillar::hls
