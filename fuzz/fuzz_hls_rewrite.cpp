// The media relay's playlist rewriting. Besides "no crash", a rewritten
// playlist must not let the player reach any address except through the
// relay: the output is read the way the player's HLS reader reads a playlist
// (lines end at "\n", "\r" or a NUL byte; a line starting "#" but not "#EXT" is
// a comment; a tag's attributes are key=value pairs, quoted with backslash
// escapes or bare up to white space or a comma),
// and every segment line and every URI attribute must be a relay address.

#include "FuzzSupport.h"
#include "service/HlsRewrite.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <QList>
#include <QUrl>

using namespace quillar;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

namespace {

const QByteArray kRelay = "http://127.0.0.1:9/relay/";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The values of every "URI" key of a tag's attribute list, as the player reads them.
QList<QByteArray> uriAttributes(QByteArrayView line)
{
    QList<QByteArray> uris;
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) {
        return uris;
    }
    qsizetype i = colon + 1;
    const qsizetype n = line.size();
    while (true) {
        while (i < n && (isSpace(line[i]) || line[i] == ',')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const qsizetype eq = line.indexOf('=', i);
        if (eq < 0) {
            break;
        }
        const QByteArrayView key = line.sliced(i, eq + 1 - i);
        i = eq + 1;
        QByteArray value;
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
            if (i < n && line[i] == '"') {
                ++i;
            }
        } else {
            while (i < n && !isSpace(line[i]) && line[i] != ',') {
                value.append(line[i++]);
            }
        }
        if (key == QByteArrayView("URI=")) {
            uris.append(value);
        }
    }
    return uris;
}

void checkOutput(const QByteArray &text)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0') {
            ++end;
        }
        QByteArrayView line = QByteArrayView(text).sliced(start, end - start);
        while (!line.isEmpty() && isSpace(line.back())) {
            line.chop(1);
        }
        start = end + 1;
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith('#')) {
            if (!line.startsWith("#EXT")) {
                continue; // a comment: the player reads nothing in it
            }
            for (const QByteArray &uri : uriAttributes(line)) {
                FUZZ_CHECK(uri.startsWith(kRelay), "every URI attribute goes through the relay");
            }
        } else {
            FUZZ_CHECK(line.startsWith(kRelay), "every segment goes through the relay");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    static const char *const bases[] = {
        "https://cdn.example/path/to/index.m3u8",
        "http://127.0.0.1:8765/media/live/1/index.m3u8?t=1",
        "https://cdn.example:8443/",
        "file:///tmp/index.m3u8",
    };
    const QUrl base(
        QString::fromLatin1(bases[input.ConsumeIntegralInRange<size_t>(0, std::size(bases) - 1)]));
    hls::RewriteLimits limits;
    limits.maxUriLength = input.ConsumeIntegralInRange<qsizetype>(1, 4096);
    const std::string playlist = input.ConsumeRemainingBytesAsString();

    // The relay's own rule stands in: it refuses one host and hands out its address for the rest.
    const hls::AddressMap map = [](const QUrl &target) -> QByteArray {
        FUZZ_CHECK(target.scheme() == QLatin1String("http") ||
                       target.scheme() == QLatin1String("https"),
                   "only http(s) reaches the relay");
        if (target.host() == QLatin1String("refused.example")) {
            return {};
        }
        return kRelay + QUrl::toPercentEncoding(target.toString(QUrl::FullyEncoded));
    };
    const hls::RewriteResult result = hls::rewritePlaylist(playlist, base, map, limits);
    if (result.ok) {
        checkOutput(result.text);
    } else {
        FUZZ_CHECK(!result.error.isEmpty() && result.text.isEmpty(), "a refusal says why");
    }

    // A body recognised as a playlist was recognisable from its first bytes on.
    const QByteArrayView body(playlist);
    if (hls::looksLikePlaylist(body)) {
        for (qsizetype k = 0; k < body.size() && k < 24; ++k) {
            const QByteArrayView start = body.first(k);
            FUZZ_CHECK(hls::mayBecomePlaylist(start) || hls::looksLikePlaylist(start),
                       "the start of a playlist may become one");
        }
    }
    (void)hls::isPlaylistContentType(body.first(std::min<qsizetype>(body.size(), 64)));
    return 0;
}
