#include "service/HlsRewrite.h"

#include <QList>

namespace quillar::hls {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

QByteArrayView trimmed(QByteArrayView line)
{
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && isSpace(line[from])) {
        ++from;
    }
    while (to > from && isSpace(line[to - 1])) {
        --to;
    }
    return line.sliced(from, to - from);
}

QByteArrayView withoutByteOrderMark(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF")) {
        return text.sliced(3);
    }
    return text;
}

// Resolves one address named by the playlist and maps it; an empty result refuses it.
// `why` is set when refusing.
QByteArray mapAddress(QByteArrayView written, const QUrl &base, const AddressMap &map,
                      const RewriteLimits &limits, QString &why)
{
    if (written.isEmpty()) {
        why = QStringLiteral("an empty address");
        return {};
    }
    if (written.size() > limits.maxUriLength) {
        why = QStringLiteral("an address longer than %1 bytes").arg(limits.maxUriLength);
        return {};
    }
    const QUrl ref(QString::fromUtf8(written), QUrl::TolerantMode);
    if (!ref.isValid()) {
        why = QStringLiteral("an address that cannot be read");
        return {};
    }
    const QUrl target = base.resolved(ref);
    const QString scheme = target.scheme();
    if (!target.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        target.host().isEmpty()) {
        why = QStringLiteral("an address that is not http or https (scheme \"%1\")").arg(scheme);
        return {};
    }
    if (target.toEncoded().size() > limits.maxUriLength) {
        why = QStringLiteral("an address longer than %1 bytes").arg(limits.maxUriLength);
        return {};
    }
    QByteArray mapped = map(target);
    if (mapped.isEmpty()) {
        why = QStringLiteral("an address the relay refused");
    }
    return mapped;
}

// Rewrites every URI="..." attribute of a tag line. An attribute starts right after the tag's
// first ':' or after a ',' outside quotes.
bool rewriteTag(QByteArrayView line, const QUrl &base, const AddressMap &map,
                const RewriteLimits &limits, QByteArray &out, QString &why)
{
    static constexpr QByteArrayView kUri("URI=\"");
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || !line.sliced(colon).contains(kUri)) {
        out.append(line.data(), line.size());
        return true;
    }
    out.append(line.first(colon + 1).data(), colon + 1);
    bool quoted = false;
    bool atAttribute = true;
    qsizetype i = colon + 1;
    while (i < line.size()) {
        if (!quoted && atAttribute && line.sliced(i).startsWith(kUri)) {
            const qsizetype valueStart = i + kUri.size();
            const qsizetype close = line.indexOf('"', valueStart);
            if (close < 0) {
                why = QStringLiteral("a URI attribute without its closing quote");
                return false;
            }
            const QByteArray mapped =
                mapAddress(line.sliced(valueStart, close - valueStart), base, map, limits, why);
            if (mapped.isEmpty()) {
                return false;
            }
            out.append(kUri.data(), kUri.size());
            out.append(mapped);
            out.append('"');
            i = close + 1;
            atAttribute = false;
            continue;
        }
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        }
        atAttribute = !quoted && c == ',';
        out.append(c);
        ++i;
    }
    return true;
}

} // namespace

RewriteResult rewritePlaylist(QByteArrayView playlist, const QUrl &base, const AddressMap &map,
                              const RewriteLimits &limits)
{
    RewriteResult result;
    const QString baseScheme = base.scheme();
    if (!base.isValid() || base.host().isEmpty() ||
        (baseScheme != QLatin1String("http") && baseScheme != QLatin1String("https"))) {
        result.error = QStringLiteral("the playlist's own address is not http or https");
        return result;
    }
    const QByteArrayView text = withoutByteOrderMark(playlist);
    QByteArray out;
    out.reserve(text.size() + text.size() / 2);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) {
            end = text.size();
        }
        const QByteArrayView line = trimmed(text.sliced(start, end - start));
        start = end + 1;
        QString why;
        if (line.isEmpty() || (line.startsWith('#') && !line.startsWith("#EXT"))) {
            out.append(line.data(), line.size());
        } else if (line.startsWith('#')) {
            if (!rewriteTag(line, base, map, limits, out, why)) {
                result.error = QStringLiteral("the playlist names ") + why;
                return result;
            }
        } else {
            const QByteArray mapped = mapAddress(line, base, map, limits, why);
            if (mapped.isEmpty()) {
                result.error = QStringLiteral("the playlist names ") + why;
                return result;
            }
            out.append(mapped);
        }
        out.append('\n');
    }
    result.ok = true;
    result.text = std::move(out);
    return result;
}

bool looksLikePlaylist(QByteArrayView body)
{
    return trimmed(withoutByteOrderMark(body)).startsWith("#EXTM3U");
}

bool mayBecomePlaylist(QByteArrayView start)
{
    static constexpr QByteArrayView kBom("\xEF\xBB\xBF");
    static constexpr QByteArrayView kMark("#EXTM3U");
    if (start.size() < kBom.size() && kBom.startsWith(start)) {
        return true;
    }
    QByteArrayView rest = withoutByteOrderMark(start);
    while (!rest.isEmpty() && isSpace(rest.front())) {
        rest = rest.sliced(1);
    }
    return rest.size() < kMark.size() && kMark.startsWith(rest);
}

bool isPlaylistContentType(QByteArrayView contentType)
{
    return QByteArray(contentType.data(), contentType.size()).toLower().contains("mpegurl");
}

bool hasPlaylistPath(const QUrl &url)
{
    const QString path = url.path();
    return path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive);
}

} // namespace quillar::hls
