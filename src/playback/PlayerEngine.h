#pragma once

#include <functional>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <stdexcept>

namespace quillar {

// Thrown by the engine's tasks (open, software decoding) when the engine refuses or fails.
class PlayerEngineError : public std::runtime_error
{
public:
    explicit PlayerEngineError(const QString &message) : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromStdString(what()); }
};

// One track of the opened source as the engine lists it.
struct PlayerTrack
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString lang MEMBER lang)
    Q_PROPERTY(bool selected MEMBER selected)
    Q_PROPERTY(bool external MEMBER external)

public:
    QString id;    // the engine's track number as decimal text
    QString type;  // "video", "audio" or "sub"
    QString title; // empty when the source gives none
    QString lang;  // language code, empty when the source gives none
    bool selected = false;
    bool external = false;

    friend bool operator==(const PlayerTrack &, const PlayerTrack &) = default;
};

// The languages the engine's own automatic track choice should prefer for the next source, as
// language codes ("eng", "fr"); empty for no preference.
struct PreferredLanguages
{
    QString audio{};
    QString subtitle{};

    [[nodiscard]] bool isEmpty() const { return audio.isEmpty() && subtitle.isEmpty(); }
    friend bool operator==(const PreferredLanguages &, const PreferredLanguages &) = default;
};

// The media engine the player screen drives: one engine per opened source.
//
// Every call is made on the UI thread. Commands return at once; state is read from values the
// engine keeps up to date on the UI side, and changes are announced with the signals below.
class PlayerEngine : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PlayerEngine)
    QML_UNCREATABLE("Engines are created by the player screen")
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool completed READ isCompleted NOTIFY completedChanged)
    Q_PROPERTY(QVariantList tracks READ tracksForQml NOTIFY tracksChanged)
    Q_PROPERTY(QString audioId READ audioId NOTIFY tracksChanged)
    Q_PROPERTY(QString subtitleId READ subtitleId NOTIFY tracksChanged)
    Q_PROPERTY(QString subText READ subText NOTIFY subTextChanged)
    Q_PROPERTY(QString hwdec READ hwdec NOTIFY hwdecChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(double cacheEnd READ cacheEnd NOTIFY cacheEndChanged)

public:
    using QObject::QObject;
    ~PlayerEngine() override = default;

    // Opens the URL as the only entry of the engine and completes once the source has loaded;
    // then starts playing. The engine sends no request headers of its own: authenticated media
    // comes through the media relay, which adds them. Throws PlayerEngineError when the source
    // cannot be loaded. Does not time out by itself.
    virtual QCoro::Task<> open(QUrl url) = 0;
    // The languages open() hands the engine for the source it loads (libmpv's per-file "alang"
    // and "slang"), so the engine's automatic choice picks those tracks when the source has
    // them. Set before open(); the selection the player records stays "auto".
    void setPreferredLanguages(const PreferredLanguages &languages) { m_languages = languages; }
    [[nodiscard]] const PreferredLanguages &preferredLanguages() const { return m_languages; }
    // Where open() starts the source, in seconds (libmpv's per-file "start"), so the first
    // picture is already the one at that position; 0 starts at the beginning. Set before open().
    void setStartPosition(double seconds) { m_startPosition = seconds > 0 ? seconds : 0; }
    [[nodiscard]] double startPosition() const { return m_startPosition; }

    // Turns hardware decoding off for this engine; throws PlayerEngineError if refused.
    virtual QCoro::Task<> setSoftwareDecoding() = 0;

    virtual void pause() = 0;
    virtual void play() = 0;
    // Play/pause toggle; after the end of the source it first goes back to the start.
    virtual void togglePause() = 0;
    // Absolute seek to `seconds` (sent as formatSeekTarget(seconds)); clears the completed state.
    virtual void seek(double seconds) = 0;
    // Selects a track by its id as listed in trackList(), or "auto" / "no".
    virtual void setAudioTrack(QString id) = 0;
    virtual void setSubtitleTrack(QString id) = 0;
    // Loads an external subtitle file and selects it; one loaded before is selected again.
    virtual void addSubtitle(QUrl url) = 0;
    virtual void setVolume(double volume) = 0; // 0..100
    virtual void setMuted(bool muted) = 0;

    // The selected audio track id as text ("1", "no", "auto"), empty when unavailable.
    virtual QString audioId() const = 0;
    virtual QString subtitleId() const = 0;
    virtual double position() const = 0; // seconds; 0 until known
    virtual double duration() const = 0; // seconds; 0 until known
    virtual bool isPlaying() const = 0;
    virtual bool isCompleted() const = 0;
    virtual QList<PlayerTrack> trackList() const = 0;
    virtual QString subText() const = 0;
    virtual QString hwdec() const = 0;
    virtual double volume() const = 0;
    virtual bool isMuted() const = 0;
    // Where the media read ahead ends, in seconds of the source (libmpv's demuxer cache); 0 when
    // the engine keeps no such cache or reports none.
    virtual double cacheEnd() const { return 0; }

    // Stops playback and frees the engine. The UI thread never waits for the teardown; the task
    // completes once it is done. The object itself stays valid (inert) until deleted.
    virtual QCoro::Task<> release() = 0;

    // trackList() as maps with the keys id, type, title, lang, selected and external, for views.
    QVariantList tracksForQml() const
    {
        QVariantList out;
        for (const PlayerTrack &t : trackList()) {
            out.append(QVariantMap{{"id", t.id},
                                   {"type", t.type},
                                   {"title", t.title},
                                   {"lang", t.lang},
                                   {"selected", t.selected},
                                   {"external", t.external}});
        }
        return out;
    }

    // How a seek target is written to the engine: seconds with four decimals.
    static QString formatSeekTarget(double seconds) { return QString::number(seconds, 'f', 4); }

Q_SIGNALS:
    void errorOccurred(QString text);
    void completed(); // the source has reached its end
    void completedChanged();
    void positionChanged(double position);
    void durationChanged();
    void tracksChanged();
    void subTextChanged();
    void playingChanged();
    void hwdecChanged();
    void volumeChanged();
    void mutedChanged();
    void cacheEndChanged();
    void fileLoaded();

private:
    PreferredLanguages m_languages;
    double m_startPosition = 0;
};

// How the player screen makes its engines; tests substitute a fake.
using PlayerEngineFactory = std::function<PlayerEngine *(QObject *parent)>;

} // namespace quillar
