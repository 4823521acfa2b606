#pragma once

#include "playback/PlayerEngine.h"

#include <memory>
#include <QStringList>

namespace quillar {

template<typename T> class Completion;
struct MpvResult;

// A scriptable PlayerEngine for screen tests: records every call, and lets the test decide what
// the engine reports (errors, positions, completion, tracks) and how its tasks end.
class FakePlayerEngine : public PlayerEngine
{
    Q_OBJECT

public:
    struct OpenCall
    {
        QUrl url;
        PreferredLanguages languages{}; // the preference set when open() was called
    };
    enum class OpenBehaviour
    {
        Succeed,
        Fail,
        Hang
    };

    explicit FakePlayerEngine(QObject *parent = nullptr);
    ~FakePlayerEngine() override;

    // A factory that makes fakes and remembers them (in creation order) in `made`.
    static PlayerEngineFactory factory(QList<FakePlayerEngine *> *made);

    // --- the interface ---
    QCoro::Task<> open(QUrl url) override;
    QCoro::Task<> setSoftwareDecoding() override;
    void pause() override;
    void play() override;
    void togglePause() override;
    void seek(double seconds) override;
    void setAudioTrack(QString id) override;
    void setSubtitleTrack(QString id) override;
    void addSubtitle(QUrl url) override;
    void setVolume(double volume) override;
    void setMuted(bool muted) override;
    QString audioId() const override { return m_audioId; }
    QString subtitleId() const override { return m_subtitleId; }
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool isCompleted() const override { return m_completed; }
    QList<PlayerTrack> trackList() const override { return m_tracks; }
    QString subText() const override { return m_subText; }
    QString hwdec() const override { return m_hwdec; }
    double volume() const override { return m_volume; }
    bool isMuted() const override { return m_muted; }
    double cacheEnd() const override { return m_cacheEnd; }
    QCoro::Task<> release() override;

    // --- what was asked of it ---
    // Every call in order: "open <url>", "pause", "play", "togglePause", "seek <target>",
    // "hwdec no", "aid <id>", "sid <id>", "sub-add <url>", "volume <v>", "mute <0|1>", "release".
    QStringList calls;
    QList<OpenCall> opens;
    QStringList seeks; // targets as the engine would receive them (formatSeekTarget)
    int pauses = 0;
    int plays = 0;
    int toggles = 0;
    int softwareDecodingRequests = 0;
    int releases = 0;
    bool isReleased() const { return releases > 0; }

    // --- scripting ---
    // How the next opens end; Hang keeps them waiting until finishOpen().
    void setOpenBehaviour(OpenBehaviour behaviour, QString failure = QStringLiteral("open failed"));
    // Ends a hanging open: success when failure is empty.
    void finishOpen(const QString &failure = {});
    bool isOpenPending() const;
    void setSoftwareDecodingFails(bool fails) { m_softwareDecodingFails = fails; }
    // When true (the default) setAudioTrack() is reflected by audioId() at once; when false
    // audioId() keeps its value, as if the engine ignored the choice.
    void setAudioConfirms(bool confirms) { m_audioConfirms = confirms; }
    // When true, release() waits until finishRelease().
    void setReleaseHangs(bool hangs) { m_releaseHangs = hangs; }
    void finishRelease();

    void emitError(const QString &text) { Q_EMIT errorOccurred(text); }
    void setPosition(double seconds); // emits positionChanged
    void setDuration(double seconds);
    void setPlaying(bool playing);
    void setCompleted(bool value); // true emits completed()
    void setAudioId(const QString &id);
    void setTracks(const QList<PlayerTrack> &tracks);
    void setSubText(const QString &text);
    void setCacheEnd(double seconds);

private:
    OpenBehaviour m_openBehaviour = OpenBehaviour::Succeed;
    QString m_openFailure;
    std::shared_ptr<Completion<MpvResult>> m_pendingOpen;
    std::shared_ptr<Completion<MpvResult>> m_pendingRelease;
    bool m_softwareDecodingFails = false;
    bool m_audioConfirms = true;
    bool m_releaseHangs = false;

    double m_position = 0;
    double m_duration = 0;
    bool m_playing = false;
    bool m_completed = false;
    double m_volume = 100;
    bool m_muted = false;
    double m_cacheEnd = 0;
    QString m_audioId = QStringLiteral("auto");
    QString m_subtitleId = QStringLiteral("auto");
    QString m_hwdec = QStringLiteral("auto");
    QString m_subText;
    QList<PlayerTrack> m_tracks;
};

} // namespace quillar
