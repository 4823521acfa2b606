// The replies of the playback-session requests: the shape check, the status
// line shown while a session is prepared, the poll path made from the
// session id and the address made from "playback_url".

#include "FuzzSupport.h"
#include "playback/PlaybackSession.h"
#include "service/Errors.h"

#include <QJsonObject>

using namespace quillar;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QJsonValue> value = fuzz::jsonInput(data, size);
    if (!value) {
        return 0;
    }
    PlaybackSessionReply reply;
    try {
        reply = PlaybackSessionReply::read(*value);
    } catch (const ApiError &e) {
        FUZZ_CHECK(!e.text().isEmpty(), "a refused reply says why");
        return 0;
    }
    FUZZ_CHECK(!reply.ready || !reply.playbackUrl.isEmpty(), "a ready reply names its address");
    FUZZ_CHECK(reply.hasSubtitles || reply.subtitles.isEmpty(), "subtitles only when given");

    const QString status = preparingStatus(reply.progress);
    FUZZ_CHECK(!status.isEmpty(), "the status line");

    const QString poll = sessionPollPath(reply.sessionId);
    const QString prefix = QStringLiteral("/playback/sessions/");
    FUZZ_CHECK(poll.startsWith(prefix), "the poll path");
    const QString segment = poll.mid(prefix.size());
    FUZZ_CHECK(!segment.contains(QLatin1Char('/')) && !segment.contains(QLatin1Char('?')) &&
                   !segment.contains(QLatin1Char('#')),
               "the session id stays one path segment");

    (void)absolutePlaybackUrl(reply.playbackUrl);
    return 0;
}
