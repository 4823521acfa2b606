/*
 * Remembers the audio and subtitle choices of one player screen and performs an audio switch that
 * is checked against the engine. Choices are stored together with the engine they were made on, so
 * a lookup for a different engine reads "auto" without an explicit reset. A switch records the new
 * id first, polls the engine, and puts both engine and record back if the id does not appear.
 */
#include "playback/PlayerTracks.h"

#include "platform/Log.h"
#include "platform/MessageQueue.h"
#include "platform/Timings.h"

#include <algorithm>
#include <QCoro/QCoroTimer>
#include <utility>

namespace quillar {

namespace {
const QString kAuto = QStringLiteral("auto");
const QString kNo = QStringLiteral("no");
} // namespace

PlayerTracks::PlayerTracks(std::function<PlayerEngine *()> currentPlayer, QObject *parent)
    : QObject(parent), m_currentPlayer(std::move(currentPlayer))
{}

void PlayerTracks::clearForOpen()
{
    m_audioTracks.clear();
    m_initialAudioId.clear();
}

QString PlayerTracks::recordedAudio(const PlayerEngine *engine) const
{
    // The null test is needed because m_recordedFor turns null when its engine is destroyed; a
    // null argument would then match it and return the old engine's choice.
    return engine != nullptr && engine == m_recordedFor ? m_audioSelection : kAuto;
}

QString PlayerTracks::recordedSubtitle(const PlayerEngine *engine) const
{
    return engine != nullptr && engine == m_recordedFor ? m_subtitleSelection : kAuto;
}

// Both choices reset together. With subtitle "3" recorded on one engine, recording audio "2" on
// another leaves that one with audio "2" and subtitle "auto".
void PlayerTracks::adoptEngine(PlayerEngine *engine)
{
    if (engine != m_recordedFor) {
        m_recordedFor = engine;
        m_audioSelection = kAuto;
        m_subtitleSelection = kAuto;
    }
}

void PlayerTracks::recordAudio(PlayerEngine *engine, const QString &id)
{
    adoptEngine(engine);
    m_audioSelection = id;
    Q_EMIT selectionChanged();
}

void PlayerTracks::recordSubtitle(PlayerEngine *engine, const QString &id)
{
    adoptEngine(engine);
    m_subtitleSelection = id;
    Q_EMIT selectionChanged();
}

void PlayerTracks::noteInitialAudio(const PlayerEngine *engine)
{
    if (engine == nullptr) {
        return;
    }
    const QString aid = engine->audioId();
    if (aid != kAuto && aid != kNo && !aid.isEmpty() && m_initialAudioId.isEmpty()) {
        m_initialAudioId = aid;
    }
}

QList<AudioTrackRecord> PlayerTracks::mergeAudioTracks(const QList<PlayerTrack> &tracks)
{
    for (const PlayerTrack &track : tracks) {
        if (track.type != QLatin1String("audio") || track.id == kAuto || track.id == kNo) {
            continue;
        }
        const AudioTrackRecord record{track.id, track.title, track.lang};
        // Tracks absent from the new list stay: seen ids 1, 2 merged with 2, 3 give 1, 2, 3.
        auto known = std::find_if(m_audioTracks.begin(), m_audioTracks.end(),
                                  [&](const AudioTrackRecord &r) { return r.id == track.id; });
        if (known != m_audioTracks.end()) {
            *known = record;
        } else {
            m_audioTracks.append(record);
        }
    }
    return m_audioTracks;
}

QString PlayerTracks::currentAudioId(const PlayerEngine *engine) const
{
    const QString recorded = recordedAudio(engine);
    return recorded == kAuto ? m_initialAudioId : recorded;
}

void PlayerTracks::setAudioBusy(bool busy)
{
    if (m_audioBusy != busy) {
        m_audioBusy = busy;
        Q_EMIT audioBusyChanged();
    }
}

// The id is taken by value so that the coroutine owns it across its waits.
QCoro::Task<> PlayerTracks::setAudio(QString id)
{
    PlayerEngine *engine = m_currentPlayer ? m_currentPlayer() : nullptr;
    if (engine == nullptr || m_audioBusy) {
        co_return;
    }
    QPointer self(this);
    QPointer<PlayerEngine> mine(engine);
    setAudioBusy(true);
    // Must be read before recordAudio overwrites it; on a first switch it is "auto", which is then
    // what a failure restores.
    const QString previous = recordedAudio(engine);

    engine->setAudioTrack(id);
    recordAudio(engine, id);

    // The engine applies the choice asynchronously: read its "aid" again until it matches.
    int waits = 0;
    // An immediate match costs no wait. With a limit of 3, the engine is read once before each of
    // three waits and once more after the last.
    while (engine->audioId() != id && waits < timings().audioVerifyReads) {
        co_await QCoro::sleepFor(timings().audioVerifyInterval);
        // Checked before anything else, since the next test already reads a member.
        if (!self) {
            co_return; // the screen is gone, and this object with it
        }
        if (!mine || self->m_currentPlayer() != mine.data()) {
            self->setAudioBusy(false); // another source replaced this one: nothing to report
            co_return;
        }
        ++waits;
    }
    if (engine->audioId() != id) {
        qCInfo(lcPlayback) << "Audio track was not selected:" << id << "reads" << engine->audioId()
                           << "; restoring" << previous;
        engine->setAudioTrack(previous);
        recordAudio(engine, previous);
        showMessage(this, tr(kAudioFailed));
    }
    setAudioBusy(false);
}

} // namespace quillar
