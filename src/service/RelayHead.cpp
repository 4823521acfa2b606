/*
 * Turns the raw text of one request head into either a refusal status or a target address with the
 * headers to pass upstream, and makes and checks the signatures that such addresses carry. Nothing
 * here keeps state or looks up a key: readRequestHead only decodes the signature, so its caller
 * has to find the key for the prefix and pass it with targetBytes and signature to verifyTarget
 * before relying on the target.
 */
#include "service/RelayHead.h"

#include "service/HlsRewrite.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace quillar::relay {

namespace {

// The URL-safe alphabet has no '/', so an encoded segment survives the split of the path at
// slashes.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr qsizetype kSignatureBytes = 16;

bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A line may hold tabs, but no other control character: a lone carriage return inside a
// header value would otherwise travel upstream.
bool hasControl(QByteArrayView line)
{
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            return true;
        }
    }
    return false;
}

// Starts from a fresh head, so a refusal carries none of the fields read so far.
RequestHead refused(int status)
{
    RequestHead out;
    out.refusal = status;
    return out;
}

// Strict decoding: a character outside the alphabet gives nullopt instead of being skipped.
std::optional<QByteArray> base64Url(const QByteArray &text)
{
    auto decoded =
        QByteArray::fromBase64Encoding(text, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(*decoded);
}

} // namespace

RequestHead readRequestHead(QByteArrayView headView, const HeadRules &rules)
{
    const QByteArray head = headView.toByteArray();
    const QList<QByteArray> lines = head.split('\n');
    // Trimming takes off the carriage return left by the split at line feeds, so hasControl sees
    // only those inside the line.
    const QByteArray firstLine = lines.value(0).trimmed();
    const QList<QByteArray> requestLine = firstLine.split(' ');
    // Exactly three parts: a doubled space yields an empty fourth one and is refused.
    if (hasControl(firstLine) || requestLine.size() != 3 ||
        !requestLine.at(2).startsWith("HTTP/1.") || !requestLine.at(1).startsWith('/')) {
        return refused(400);
    }
    RequestHead out;
    out.method = requestLine.at(0);
    if (out.method != "GET" && out.method != "HEAD") {
        return refused(405);
    }
    QByteArray host;
    int hostCount = 0;
    // Once set it stays set, so a later acceptable Origin cannot undo an earlier foreign one.
    bool crossSite = false;
    // Collected first and filtered at the end, because whether ranges may pass depends on the
    // target.
    QList<QPair<QByteArray, QByteArray>> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (hasControl(line)) {
            return refused(400);
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host") {
            host = value.toLower();
            ++hostCount;
        } else if (name == "origin") {
            // Browsers send "null" from opaque origins; only the relay's own page is same-site.
            crossSite = crossSite || value != rules.origin;
        } else if (name == "sec-fetch-site") {
            const QByteArray site = value.toLower();
            crossSite = crossSite || (site != "same-origin" && site != "none");
        } else if (name == "range" || name == "if-range" || name == "user-agent" ||
                   name == "accept") {
            headers.append({line.left(colon).trimmed(), value});
        }
    }
    // Only requests addressed to this relay by its own name: a page in a browser that talks to
    // the port through another name (DNS rebinding) is turned away, and so is one that talks to
    // it by its name from another site.
    if (hostCount != 1 || host != rules.host || crossSite) {
        return refused(403);
    }

    QByteArray path = requestLine.at(1);
    const qsizetype query = path.indexOf('?');
    if (query >= 0) {
        path.truncate(query);
    }
    // "/p/u/T/S/a.ts" gives the five parts p, u, T, S and a.ts; without the file name there are
    // four.
    const QList<QByteArray> parts = path.mid(1).split('/');
    if (parts.size() < 4 || parts.size() > 5 || parts.at(1) != "u" || parts.at(0).isEmpty()) {
        return refused(404);
    }
    const std::optional<QByteArray> target = base64Url(parts.at(2));
    const std::optional<QByteArray> signature = base64Url(parts.at(3));
    if (!target || !signature || target->size() > rules.maxUriLength) {
        return refused(404);
    }
    out.target = QUrl::fromEncoded(*target, QUrl::StrictMode);
    // Measured again because encoding can lengthen the address, for example when a raw non-ASCII
    // byte becomes a three-character escape.
    if (!isHttp(out.target) || out.target.toEncoded().size() > rules.maxUriLength) {
        return refused(404);
    }
    out.prefix = QString::fromLatin1(parts.at(0));
    // Kept exactly as decoded: the signature covers these bytes, and encoding the parsed URL again
    // might change them.
    out.targetBytes = *target;
    out.signature = *signature;
    const bool playlistPath = hls::hasPlaylistPath(out.target);
    for (const auto &header : std::as_const(headers)) {
        // A playlist is always fetched whole: it is rewritten, so byte ranges of it mean nothing.
        const QByteArray name = header.first.toLower();
        if (playlistPath && (name == "range" || name == "if-range")) {
            continue;
        }
        out.forward.append(header);
    }
    return out;
}

QByteArray signTarget(QByteArrayView key, QByteArrayView target)
{
    return QMessageAuthenticationCode::hash(target.toByteArray(), key.toByteArray(),
                                            QCryptographicHash::Sha256)
        .left(kSignatureBytes);
}

// An empty key matches nothing. The length check also keeps the loop within the signature.
// Differing bits are gathered over all 16 bytes without an early exit: 0x5a against 0x5b leaves
// 0x01, which later equal bytes cannot clear.
bool verifyTarget(QByteArrayView key, QByteArrayView target, QByteArrayView signature)
{
    if (key.isEmpty() || signature.size() != kSignatureBytes) {
        return false;
    }
    const QByteArray expected = signTarget(key, target);
    unsigned char difference = 0;
    for (qsizetype i = 0; i < kSignatureBytes; ++i) {
        difference |= static_cast<unsigned char>(expected.at(i) ^ signature.at(i));
    }
    return difference == 0;
}

} // namespace quillar::relay
