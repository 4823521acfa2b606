/*
 * Plays the part of a video player in memory: each request is logged in `calls`, then changes the
 * stored state and emits the matching signal. open() and release() can be made to hang on a shared
 * completion that finishOpen(), finishRelease() or the destructor later ends. The setters used for
 * scripting also serve the interface methods, so a test and the code it drives cause the same
 * signals.
 */
#include "FakePlayerEngine.h"

#include "mpv/MpvClient.h"
#include "platform/Completion.h"

#include <QPointer>

namespace quillar {

FakePlayerEngine::FakePlayerEngine(QObject *parent) : PlayerEngine(parent) {}

FakePlayerEngine::~FakePlayerEngine()
{
    // Nobody may wait forever on a fake that is gone.
    if (auto open = std::exchange(m_pendingOpen, nullptr))
        open->complete({-1, QStringLiteral("The player was released")});
    if (auto release = std::exchange(m_pendingRelease, nullptr))
        release->complete({});
}

PlayerEngineFactory FakePlayerEngine::factory(QList<FakePlayerEngine *> *made)
{
    // The lambda keeps only the pointer, so the list must outlive the factory. Null skips the
    // recording. Entries stay in the list after their engine is deleted.
    return [made](QObject *parent) -> PlayerEngine * {
        auto *engine = new FakePlayerEngine(parent);
        if (made)
            made->append(engine);
        return engine;
    };
}

QCoro::Task<> FakePlayerEngine::open(QUrl url)
{
    calls.append(QStringLiteral("open ") + url.toString());
    opens.append({url, preferredLanguages()});
    // Lives in the coroutine frame, so it can still be checked after a suspension during which the
    // engine was deleted.
    QPointer<FakePlayerEngine> self(this);
    switch (m_openBehaviour) {
    case OpenBehaviour::Fail:
        // Thrown inside a coroutine, so the caller meets the error when it awaits the task, not at
        // the call.
        throw PlayerEngineError(m_openFailure);
    case OpenBehaviour::Hang: {
        // Only one open can be pending. The older one is taken out of the member and ended with an
        // error, so its caller does not stay suspended once finishOpen() can no longer reach it.
        if (auto previous = std::exchange(m_pendingOpen, nullptr))
            previous->complete({-1, QStringLiteral("Replaced by another source")});
        auto pending = std::make_shared<Completion<MpvResult>>();
        m_pendingOpen = pending;
        const MpvResult result = co_await pending->wait();
        if (!result.ok())
            throw PlayerEngineError(result.message);
        break;
    }
    case OpenBehaviour::Succeed:
        break;
    }
    // The engine may have been deleted after a successful finishOpen() but before this point; the
    // lines below use its members.
    if (!self)
        throw PlayerEngineError(QStringLiteral("The player was released"));
    setPlaying(true);
    Q_EMIT fileLoaded();
}

QCoro::Task<> FakePlayerEngine::setSoftwareDecoding()
{
    ++softwareDecodingRequests;
    calls.append(QStringLiteral("hwdec no"));
    // Checked after counting and logging, so a refused request still shows in both.
    if (m_softwareDecodingFails)
        throw PlayerEngineError(QStringLiteral("Software decoding could not be set"));
    if (m_hwdec != QLatin1String("no")) {
        m_hwdec = QStringLiteral("no");
        Q_EMIT hwdecChanged();
    }
    co_return;
}

void FakePlayerEngine::pause()
{
    ++pauses;
    calls.append(QStringLiteral("pause"));
    setPlaying(false);
}

void FakePlayerEngine::play()
{
    ++plays;
    calls.append(QStringLiteral("play"));
    setPlaying(true);
}

void FakePlayerEngine::togglePause()
{
    ++toggles;
    calls.append(QStringLiteral("togglePause"));
    // At the end, toggling restarts from the beginning. The log then holds "togglePause" followed
    // by a seek entry, and `plays` does not change.
    if (m_completed) {
        seek(0);
        setPlaying(true);
        return;
    }
    setPlaying(!m_playing);
}

void FakePlayerEngine::seek(double seconds)
{
    const QString target = formatSeekTarget(seconds);
    seeks.append(target);
    calls.append(QStringLiteral("seek ") + target);
    // Seeking leaves the completed state but does not move position(); the test reports that with
    // setPosition().
    setCompleted(false);
}

void FakePlayerEngine::setAudioTrack(QString id)
{
    calls.append(QStringLiteral("aid ") + id);
    // Without confirmation the request is only logged, and the test can still report a track later
    // through setAudioId().
    if (m_audioConfirms)
        setAudioId(id);
}

void FakePlayerEngine::setSubtitleTrack(QString id)
{
    calls.append(QStringLiteral("sid ") + id);
    if (m_subtitleId != id) {
        m_subtitleId = id;
        Q_EMIT tracksChanged();
    }
}

void FakePlayerEngine::addSubtitle(QUrl url)
{
    calls.append(QStringLiteral("sub-add ") + url.toString());
}

void FakePlayerEngine::setVolume(double volume)
{
    calls.append(QStringLiteral("volume ") + QString::number(volume));
    if (volume != m_volume) {
        m_volume = volume;
        Q_EMIT volumeChanged();
    }
}

void FakePlayerEngine::setMuted(bool muted)
{
    calls.append(QStringLiteral("mute ") + QString::number(muted ? 1 : 0));
    if (muted != m_muted) {
        m_muted = muted;
        Q_EMIT mutedChanged();
    }
}

QCoro::Task<> FakePlayerEngine::release()
{
    ++releases;
    calls.append(QStringLiteral("release"));
    setPlaying(false);
    // A pending open ends with an error here, even when the release itself is set to hang.
    if (auto open = std::exchange(m_pendingOpen, nullptr))
        open->complete({-1, QStringLiteral("The player was released")});
    if (m_releaseHangs) {
        // A further release() during a hang reuses the same completion instead of replacing it.
        if (!m_pendingRelease)
            m_pendingRelease = std::make_shared<Completion<MpvResult>>();
        // The local copy keeps the completion alive after finishRelease() or the destructor has
        // emptied the member.
        auto pending = m_pendingRelease;
        co_await pending->wait();
    }
}

void FakePlayerEngine::setOpenBehaviour(OpenBehaviour behaviour, QString failure)
{
    m_openBehaviour = behaviour;
    m_openFailure = std::move(failure);
}

void FakePlayerEngine::finishOpen(const QString &failure)
{
    // Does nothing when no open is pending. An empty failure gives status 0, and open() then goes
    // on to set playing and emit fileLoaded(); "no data" gives -1 and is thrown as the error
    // message.
    if (auto open = std::exchange(m_pendingOpen, nullptr))
        open->complete({failure.isEmpty() ? 0 : -1, failure});
}

bool FakePlayerEngine::isOpenPending() const
{
    return m_pendingOpen != nullptr;
}

void FakePlayerEngine::finishRelease()
{
    // Cleared first, so later release() calls finish at once too.
    m_releaseHangs = false;
    if (auto release = std::exchange(m_pendingRelease, nullptr))
        release->complete({});
}

void FakePlayerEngine::setPosition(double seconds)
{
    m_position = seconds;
    // Emitted even for an unchanged value, unlike the duration, so a test can repeat a position
    // report.
    Q_EMIT positionChanged(seconds);
}

void FakePlayerEngine::setDuration(double seconds)
{
    if (seconds != m_duration) {
        m_duration = seconds;
        Q_EMIT durationChanged();
    }
}

void FakePlayerEngine::setPlaying(bool playing)
{
    if (playing != m_playing) {
        m_playing = playing;
        Q_EMIT playingChanged();
    }
}

void FakePlayerEngine::setCompleted(bool value)
{
    if (value == m_completed)
        return;
    // Stored before any signal: a playingChanged() handler already sees isCompleted() as true. The
    // order for true is playingChanged() if it was playing, completedChanged(), completed(). False
    // emits completedChanged() alone and does not resume playing.
    m_completed = value;
    if (value)
        setPlaying(false);
    Q_EMIT completedChanged();
    if (value)
        Q_EMIT completed();
}

void FakePlayerEngine::setAudioId(const QString &id)
{
    if (id != m_audioId) {
        m_audioId = id;
        Q_EMIT tracksChanged();
    }
}

void FakePlayerEngine::setTracks(const QList<PlayerTrack> &tracks)
{
    m_tracks = tracks;
    Q_EMIT tracksChanged();
}

void FakePlayerEngine::setSubText(const QString &text)
{
    if (text != m_subText) {
        m_subText = text;
        Q_EMIT subTextChanged();
    }
}

void FakePlayerEngine::setCacheEnd(double seconds)
{
    if (seconds != m_cacheEnd) {
        m_cacheEnd = seconds;
        Q_EMIT cacheEndChanged();
    }
}

} // namespace quillar
