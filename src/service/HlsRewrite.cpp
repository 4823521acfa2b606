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

// Rewrites every URI attribute of a tag line, reading the attribute list the way the player's
// HLS reader does: after the tag's ':' come key=value pairs separated by commas and white space;
// a key is everything up to its '=', a value is either quoted (a backslash takes the next byte as
// it is) or bare up to the next white space or comma. Every value of the key "URI", quoted or
// bare, is resolved, mapped and written back quoted; everything else is copied unchanged.
bool rewriteTag(QByteArrayView line, const QUrl &base, const AddressMap &map,
                const RewriteLimits &limits, QByteArray &out, QString &why)
{
    static constexpr QByteArrayView kUriKey("URI=");
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || !line.sliced(colon).contains(kUriKey)) {
        out.append(line.data(), line.size());
        return true;
    }
    out.append(line.first(colon + 1).data(), colon + 1);
    const qsizetype n = line.size();
    qsizetype i = colon + 1;
    while (i < n) {
        while (i < n && (isSpace(line[i]) || line[i] == ',')) {
            out.append(line[i++]);
        }
        const qsizetype eq = i < n ? line.indexOf('=', i) : -1;
        if (eq < 0) {
            // No further pair: the rest is read as nothing.
            out.append(line.sliced(i).data(), n - i);
            break;
        }
        const bool isUri = line.sliced(i, eq + 1 - i) == kUriKey;
        out.append(line.sliced(i, eq + 1 - i).data(), eq + 1 - i);
        i = eq + 1;
        const qsizetype valueStart = i;
        QByteArray value;
        bool closed = true;
        if (i < n && line[i] == '"') {
            ++i;
            while (i < n && line[i] != '"') {
                if (line[i] == '\\') {
                    if (i + 1 >= n) {
                        break;
                    }
                    value.append(line[i + 1]);
                    i += 2;
                } else {
                    value.append(line[i++]);
                }
            }
            closed = i < n && line[i] == '"';
            if (closed) {
                ++i;
            }
        } else {
            while (i < n && !isSpace(line[i]) && line[i] != ',') {
                value.append(line[i++]);
            }
        }
        if (!isUri) {
            out.append(line.sliced(valueStart, i - valueStart).data(), i - valueStart);
            continue;
        }
        if (!closed) {
            why = QStringLiteral("a URI attribute without its closing quote");
            return false;
        }
        const QByteArray mapped = mapAddress(value, base, map, limits, why);
        if (mapped.isEmpty()) {
            return false;
        }
        out.append('"');
        out.append(mapped);
        out.append('"');
    }
    return true;
}

// The end of the line that starts at `from`: the player's reader ends a line at "\n", at "\r"
// and at a NUL byte, so all three end one here ("\r\n" is one end). Sets `next` to where the
// following line starts.
qsizetype lineEnd(QByteArrayView text, qsizetype from, qsizetype &next)
{
    qsizetype end = from;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0') {
        ++end;
    }
    next = end + 1;
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
        next = end + 2;
    }
    return end;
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
        qsizetype next = 0;
        const qsizetype end = lineEnd(text, start, next);
        const QByteArrayView line = trimmed(text.sliced(start, end - start));
        start = next;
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
