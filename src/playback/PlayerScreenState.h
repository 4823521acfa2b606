#pragma once

#include "playback/PlayerEngine.h"
#include "playback/PlayerRequest.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace quillar {

// The state of the player screen: negotiates a playback session with the service, opens the
// address on a media engine (one engine per opened source), watches the engine's start, errors,
// position and end, falls back to software decoding once, and rolls a series into its next
// episode after a short countdown. The screen's QML only shows this state and forwards clicks.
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
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)
    Q_PROPERTY(bool countdownVisible READ countdownVisible NOTIFY changed)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY requestChanged)
    Q_PROPERTY(bool hasPreviousEpisode READ hasPreviousEpisode NOTIFY requestChanged)

public:
    explicit PlayerScreenState(QObject *parent = nullptr);
    // Stops the timers, drops the engine's subscriptions and releases the engine without
    // waiting for the release.
    ~PlayerScreenState() override;

    const PlayerRequest &request() const { return m_request; }
    void setRequest(const PlayerRequest &request);

    QString status() const { return m_status; }
    double progress() const { return m_progress; }
    QString error() const { return m_error; }
    QString playbackUrl() const { return m_playbackUrl; }
    QList<QJsonObject> subtitles() const { return m_subtitles; }
    QVariantList subtitlesForQml() const;
    PlayerEngine *player() const { return m_player; }
    bool overlayVisible() const { return !m_error.isEmpty() || m_player == nullptr; }
    QString overlayText() const { return m_error.isEmpty() ? m_status : m_error; }
    int countdown() const { return m_countdown; }
    QString countdownText() const;
    bool countdownVisible() const { return m_countdown > 0 && hasNextEpisode(); }
    bool hasNextEpisode() const { return m_request.hasNextEpisode(); }
    bool hasPreviousEpisode() const { return m_request.hasPreviousEpisode(); }

    // Whether the software decoding fallback has been used on this screen.
    bool softwareDecoder() const { return m_softwareDecoder; }
    // The user cancelled the automatic next episode (until playback moves away from the end).
    bool nextDismissed() const { return m_nextDismissed; }
    // Which of the screen's timers are running.
    bool isStartWatchdogPending() const { return m_startTimer.isActive(); }
    bool isStallCheckPending() const { return m_stallTimer.isActive(); }
    bool isCountdownRunning() const { return m_countdownTimer.isActive(); }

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
    // An absolute address for a playback or subtitle path.
    Q_INVOKABLE QString url(const QString &text) const;

    // The steps below are tasks so callers can wait for them; each catches what it cannot
    // show itself only where noted.
    QCoro::Task<> start();                 // negotiates and opens; shows its own failure
    QCoro::Task<> openSource(QString url); // replaces the engine and opens `url`
    QCoro::Task<> exitFullscreen();        // leaves full screen if the window is in it

Q_SIGNALS:
    void requestChanged();
    void changed(); // anything the screen draws

private:
    QCoro::Task<> negotiate();
    QCoro::Task<> open(QString url, QJsonValue reply);
    QCoro::Task<> restart();
    QCoro::Task<> goBack();
    // Runs openSource for callers that do not wait: shows a failure to create the engine.
    QCoro::Task<> openSourceDetached(QString url);

    void setStatus(const QString &status);
    void setError(const QString &error);
    void scheduleNextEpisode();
    void countdownTick();
    void onEngineError(PlayerEngine *engine, const QString &text);
    void onEnginePosition(PlayerEngine *engine);
    void onEngineCompleted(PlayerEngine *engine);
    void onStartTimeout();
    void onStallCheck();
    void dropSubscriptions();
    static void releaseDetached(PlayerEngine *engine);

    PlayerRequest m_request;

    // Negotiation.
    bool m_begun = false;
    QString m_status;
    double m_progress = 0;
    QString m_error;
    QString m_playbackUrl;
    QList<QJsonObject> m_subtitles;

    // Engine.
    int m_openGeneration = 0;
    PlayerEngine *m_player = nullptr; // owned: no parent, deleted once released
    QString m_playerUrl;              // the address m_player was opened with
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_softwareDecoder = false;
    // The timers are children so diagnostics can find them by name; nothing awaits them.
    QTimer m_startTimer{this};
    QPointer<PlayerEngine> m_startTimerEngine;
    QTimer m_stallTimer{this};
    QPointer<PlayerEngine> m_stallTimerEngine;
    double m_stallPosition = 0;
    QString m_stallText;

    // Audio-menu state of the opened source; cleared on every open.
    QVariantList m_audioTracks;
    QString m_initialAudioId;

    // Next episode.
    QTimer m_countdownTimer{this};
    int m_countdown = 0;
    bool m_nextDismissed = false;
};

} // namespace quillar
