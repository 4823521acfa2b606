#pragma once

#include "playback/PlayerEngine.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

namespace quillar {

// One reply of the playback-session requests (the creating POST and each poll), checked for
// the shape the player relies on.
struct PlaybackSessionReply
{
    bool ready = false;           // "status" is exactly "ready" and "playback_url" is not null
    QString playbackUrl;          // the text of "playback_url"; empty when null or absent
    double progress = 0;          // "progress" in percent; absent or null gives 0
    QString sessionId;            // the text of "session_id"; empty when absent or null
    bool hasSubtitles = false;    // the reply holds the key "subtitles"
    QList<QJsonObject> subtitles; // its objects, in order (null gives none)

    // Reads a reply. Throws ApiError with a text naming the problem when the reply is not an
    // object, "progress" is neither a number nor null, or "subtitles" is neither null nor an
    // array of objects.
    static PlaybackSessionReply read(const QJsonValue &reply);
};

// The line shown while a session is being prepared, for the given progress in percent:
// "Preparing original stream · 43%" above 0 (rounded, halves away from zero), otherwise
// "Opening the original file…".
QString preparingStatus(double progress);

// An address the engine can fetch for a playback or subtitle path: text beginning with "http" is
// kept as it is, anything else is put after the service origin (never the API base).
QString absolutePlaybackUrl(const QString &text);

// The address an engine opens for a media address (a source or an external subtitle), with no
// request headers: http(s) media goes through the media relay under a prefix that lives as long
// as `engine`, and the relay adds the service's media headers per request, only where they
// belong. The only place where a media address is handed to an engine.
QUrl engineMediaUrl(PlayerEngine *engine, const QUrl &url);

// An engine error text with every http or https address replaced by "[stream]".
QString maskStreamUrls(const QString &text);

// Whether an engine error says that hardware decoding failed, so the source should be reopened
// with software decoding.
bool needsDesktopSoftwareDecoder(const QString &text);

} // namespace quillar
