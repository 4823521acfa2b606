#pragma once

#include "playback/PlayerEngine.h"

#include <optional>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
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
    // object, "progress" is neither a number nor null, "subtitles" is neither null nor an
    // array of objects, or a ready reply's "playback_url" is not a text with an address in it.
    static PlaybackSessionReply read(const QJsonValue &reply);
};

// A session the service has made ready: the address to open and the reply that said so.
struct ReadySession
{
    QString url; // absolute (absolutePlaybackUrl)
    PlaybackSessionReply reply;
};

// Negotiates playback sessions for one player screen: asks the service to prepare a session
// for a title, then polls it every poll interval until it is ready, at most the configured
// number of attempts. Meanwhile it keeps the status line and the progress the screen shows.
class SessionNegotiation : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kInitialStatus = QT_TR_NOOP("Preparing original stream…");
    static constexpr const char *kGaveUp =
        QT_TR_NOOP("The original stream took too long to prepare.");

    explicit SessionNegotiation(QObject *parent = nullptr);

    [[nodiscard]] QString status() const { return m_status; }
    [[nodiscard]] double progress() const { return m_progress; }
    void setStatus(const QString &status);

    // Completes with the ready session, or with nothing when this object was destroyed
    // meanwhile (its screen closed: no further request is sent then, and nothing is changed).
    // Throws the request's error, ApiError for a reply of the wrong shape, or ApiError(kGaveUp)
    // when no reply examined was ready. The reply to the last poll is not examined.
    QCoro::Task<std::optional<ReadySession>> negotiate(qint64 contentId, QString contentType);

Q_SIGNALS:
    void changed();

private:
    QString m_status = tr(kInitialStatus);
    double m_progress = 0;
};

// The path of the poll of a session: its id is sent as one path segment, percent-encoded, so
// no character in it ("/", "?", "#", ...) can change which path is asked for.
QString sessionPollPath(const QString &sessionId);

// The line shown while a session is being prepared, for the given progress in percent:
// "Preparing original stream · 43%" above 0 (rounded, halves away from zero; at most 100%),
// otherwise "Opening the original file…".
QString preparingStatus(double progress);

// An address the engine can fetch for a playback or subtitle path: text beginning with "http" is
// kept as it is, anything else is put after the service origin (never the API base).
QString absolutePlaybackUrl(const QString &text);

// The address an engine opens for a media address (a source or an external subtitle), with no
// request headers: http(s) media goes through the media relay under a prefix that lives as long
// as `engine`, and the relay adds the service's media headers per request, only where they
// belong. The only place where a media address is handed to an engine.
QUrl engineMediaUrl(PlayerEngine *engine, const QUrl &url);

} // namespace quillar
