#pragma once

#include "playback/PlaybackSession.h"
#include "playback/PlayerEngine.h"
#include "playback/PlayerRequest.h"
#include "playback/PlayerRules.h"
#include "playback/PlayerTracks.h"
#include "playback/TrackMenu.h"
#include "playback/ViewingRecorder.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace quillar {

class PlaybackWakeGuard;
class PlayerMediaControls;

// The state of the player screen. It runs the screen's sequence (negotiate a session, open the
// address on a media engine, reopen on Retry or with software decoding, move on to the next
// episode) and owns the lifetime of its engine (one per opened source), its timers and its
// event subscriptions. The session protocol lives in SessionNegotiation, the timing rules in
// PlayerRules.h. The screen's QML only shows this state and forwards clicks.
class PlayerScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // What to play; set once, before the screen begins.
    Q_PROPERTY(quillar::PlayerRequest request READ request WRITE setRequest NOTIFY requestChanged)

    // What the screen shows.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString playbackUrl READ playbackUrl NOTIFY changed)
    Q_PROPERTY(QVariantList subtitles READ subtitlesForQml NOTIFY changed)
    Q_PROPERTY(quillar::PlayerEngine *player READ player NOTIFY changed)
    Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY changed)
    Q_PROPERTY(QString overlayText READ overlayText NOTIFY changed)
    // The engine opens and fills its buffers: its video view is still black.
    Q_PROPERTY(bool waitingForPicture READ waitingForPicture NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)
    Q_PROPERTY(bool countdownVisible READ countdownVisible NOTIFY changed)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY requestChanged)
    Q_PROPERTY(bool hasPreviousEpisode READ hasPreviousEpisode NOTIFY requestChanged)
    // "Resumed at 12:34" for a few seconds after a title opened where the user left it; empty
    // otherwise.
    Q_PROPERTY(QString resumedText READ resumedText NOTIFY changed)
    // The open track sheet (audio or subtitles), null while none is open.
    Q_PROPERTY(quillar::TrackMenu *trackMenu READ trackMenu NOTIFY trackMenuChanged)

public:
    explicit PlayerScreenState(QObject *parent = nullptr);
    // Stops the timers, drops the engine's subscriptions and releases the engine without
    // waiting for the release.
    ~PlayerScreenState() override;

    [[nodiscard]] const PlayerRequest &request() const { return m_request; }
    void setRequest(const PlayerRequest &request);

    [[nodiscard]] QString status() const { return m_negotiation.status(); }
    [[nodiscard]] double progress() const { return m_negotiation.progress(); }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString playbackUrl() const { return m_playbackUrl; }
    [[nodiscard]] QList<QJsonObject> subtitles() const { return m_subtitles; }
    [[nodiscard]] QVariantList subtitlesForQml() const;
    [[nodiscard]] PlayerEngine *player() const { return m_player; }
    [[nodiscard]] bool overlayVisible() const { return !m_error.isEmpty() || m_player == nullptr; }
    [[nodiscard]] bool waitingForPicture() const
    {
        return m_player != nullptr && m_error.isEmpty() && !m_pictureStarted;
    }
    [[nodiscard]] QString overlayText() const { return m_error.isEmpty() ? status() : m_error; }
    [[nodiscard]] int countdown() const { return m_countdown.secondsLeft(); }
    [[nodiscard]] QString countdownText() const;
    [[nodiscard]] bool countdownVisible() const { return countdown() > 0 && hasNextEpisode(); }
    [[nodiscard]] bool hasNextEpisode() const { return m_request.hasNextEpisode(); }
    [[nodiscard]] bool hasPreviousEpisode() const { return m_request.hasPreviousEpisode(); }
    [[nodiscard]] QString resumedText() const { return m_resumedText; }
    // Where the current engine was asked to start (0 from the beginning).
    [[nodiscard]] double startedAt() const { return m_startedAt; }
    [[nodiscard]] static QString resumedTextFor(double seconds);

    // Whether the software decoding fallback has been used on this screen.
    [[nodiscard]] bool softwareDecoder() const { return m_softwareDecoder; }
    // The user cancelled the automatic next episode (until playback moves away from the end).
    [[nodiscard]] bool nextDismissed() const
    {
        return m_countdown.phase() == NextEpisodeCountdown::Phase::Dismissed;
    }
    // Which of the screen's timers are running.
    [[nodiscard]] bool isStartWatchdogPending() const { return m_startTimer.isActive(); }
    [[nodiscard]] bool isStallCheckPending() const { return m_stallTimer.isActive(); }
    [[nodiscard]] bool isCountdownRunning() const { return m_countdownTimer.isActive(); }

    // Starts the negotiation; only the first call does anything.
    Q_INVOKABLE void begin();
    // After a failure: reopens the known address, or negotiates again when there is none.
    Q_INVOKABLE void retry();
    // Leaves full screen, then closes the screen.
    Q_INVOKABLE void back();
    // Clears the failure and negotiates a new session from the beginning.
    Q_INVOKABLE void restartPlayback();
    // The countdown card's "Play now": opens the next episode at once.
    Q_INVOKABLE void playNow();
    Q_INVOKABLE void cancelNextEpisode();
    // Replaces this screen by the player of episode `index` of the queue.
    Q_INVOKABLE void openEpisode(int index);
    // Play/pause of the current engine, if any.
    Q_INVOKABLE void togglePause();
    // The user picked a track of `type` ("audio" or "sub") in language `language` (its code):
    // remembered for the series, so its next episodes prefer that language.
    Q_INVOKABLE void rememberTrackLanguage(const QString &type, const QString &language);
    // An absolute address for a playback or subtitle path.
    Q_INVOKABLE QString url(const QString &text) const;
    // Opens the audio (true) or subtitle (false) track sheet on the current engine; nothing
    // without one.
    Q_INVOKABLE void openTracks(bool audio);
    Q_INVOKABLE void closeTracks();
    [[nodiscard]] TrackMenu *trackMenu() const { return m_trackMenu; }
    // The track choices of this screen, and the verified audio switch.
    [[nodiscard]] PlayerTracks *tracks() { return &m_tracks; }

    // The steps below are tasks so callers can wait for them.
    QCoro::Task<> start();                 // negotiates and opens; shows its own failure
    QCoro::Task<> openSource(QString url); // replaces the engine and opens `url`
    QCoro::Task<> exitFullscreen();        // leaves full screen if the window is in it

Q_SIGNALS:
    void requestChanged();
    void changed(); // anything the screen draws
    void trackMenuChanged();

private:
    QCoro::Task<> negotiateAndOpen();
    QCoro::Task<> open(QString url, PlaybackSessionReply reply);
    QCoro::Task<> restart();
    QCoro::Task<> goBack();
    // Runs openSource for callers that do not wait: shows a failure to create the engine.
    QCoro::Task<> openSourceDetached(QString url);
    // Waits for the engine's open, at most the open limit; false when it failed or ran out.
    static QCoro::Task<bool> openWithinLimit(PlayerEngine *engine, QString url);

    void setError(const QString &error);
    void startCountdown();
    void countdownTick();
    void onEngineError(PlayerEngine *engine, const QString &text);
    void onEnginePosition(PlayerEngine *engine);
    void onEngineCompleted(PlayerEngine *engine);
    void onStartTimeout();
    void onStallCheck();
    void dropSubscriptions();
    // The one way an engine is let go: released, then deleted. Awaited when the next engine
    // must wait for it; started and left to run when the screen ends.
    static QCoro::Task<> releaseEngine(PlayerEngine *engine);

    PlayerRequest m_request;
    bool m_begun = false;

    // Negotiation and what it produced.
    SessionNegotiation m_negotiation{this};
    QString m_error;
    QString m_playbackUrl;
    QList<QJsonObject> m_subtitles;

    // The engine of the source shown.
    int m_openGeneration = 0;
    PlayerEngine *m_player = nullptr; // owned: no parent, deleted once released
    QString m_playerUrl;              // the address m_player was opened with
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_softwareDecoder = false;
    bool m_pictureStarted = false; // the current engine's playback has moved
    // The timers are children so diagnostics can find them by name; nothing awaits them.
    QTimer m_startTimer{this};
    QTimer m_stallTimer{this};
    QPointer<PlayerEngine> m_timedEngine; // the engine the start and stall timers watch
    double m_positionAtError = 0;
    QString m_errorText; // the masked text of the last engine error

    // Viewing progress: where the engine started, its recorder, the "Resumed at" note.
    double m_startedAt = 0;
    ViewingRecorder m_recorder{this};
    QString m_resumedText;
    QTimer m_resumedTimer{this};

    // Next episode.
    QTimer m_countdownTimer{this};
    NextEpisodeCountdown m_countdown;

    // The desktop: the wake lock and application suspension, and the media controls.
    PlaybackWakeGuard *m_wakeGuard = nullptr;
    PlayerMediaControls *m_mediaControls = nullptr;
    // Track menus.
    PlayerTracks m_tracks{[this] { return m_player; }, this};
    QPointer<TrackMenu> m_trackMenu;
};

} // namespace quillar
