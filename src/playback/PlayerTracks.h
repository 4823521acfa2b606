#pragma once

#include "playback/PlayerEngine.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace quillar {

// An audio track as the audio menu remembers it.
struct AudioTrackRecord
{
    QString id;
    QString title;
    QString lang;

    friend bool operator==(const AudioTrackRecord &, const AudioTrackRecord &) = default;
};

// The track choices of one player screen: the selection recorded for its engine, the audio
// tracks the audio menu has seen for the opened source, the engine's own audio track as first
// read, and the verified audio switch.
//
// The recorded selections belong to one engine: until a choice is made through the menus (and
// for any other engine) both read "auto".
class PlayerTracks : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kAudioFailed =
        QT_TR_NOOP("Unable to select that audio track. Previous audio restored.");

    // `currentPlayer` answers which engine the screen shows now (or null).
    explicit PlayerTracks(std::function<PlayerEngine *()> currentPlayer, QObject *parent = nullptr);

    // A new source opens: forgets the seen audio tracks and the engine's first audio id.
    void clearForOpen();

    [[nodiscard]] QString recordedAudio(const PlayerEngine *engine) const;
    [[nodiscard]] QString recordedSubtitle(const PlayerEngine *engine) const;
    void recordAudio(PlayerEngine *engine, const QString &id);
    void recordSubtitle(PlayerEngine *engine, const QString &id);

    // The audio menu opens on `engine`: keeps its "aid" as the initial audio id when it names a
    // track and none is kept yet.
    void noteInitialAudio(const PlayerEngine *engine);
    [[nodiscard]] QString initialAudioId() const { return m_initialAudioId; }
    // Adds the audio tracks of `tracks` to the seen ones (a known id is updated in its place)
    // and answers all seen, in first-seen order.
    QList<AudioTrackRecord> mergeAudioTracks(const QList<PlayerTrack> &tracks);
    [[nodiscard]] QList<AudioTrackRecord> audioTracks() const { return m_audioTracks; }
    // The audio menu's current id: the recorded selection, or the initial id while it is "auto".
    [[nodiscard]] QString currentAudioId(const PlayerEngine *engine) const;

    [[nodiscard]] bool isAudioBusy() const { return m_audioBusy; }
    // Switches the current engine's audio to `id` and checks that the engine took it, reading
    // "aid" up to the configured number of times; restores the previous choice and says so when
    // it did not. Does nothing while another switch runs or when there is no engine; ends
    // silently when the engine is replaced meanwhile.
    QCoro::Task<> setAudio(QString id);

Q_SIGNALS:
    void audioBusyChanged();
    void selectionChanged();

private:
    void setAudioBusy(bool busy);
    void adoptEngine(PlayerEngine *engine);

    std::function<PlayerEngine *()> m_currentPlayer;
    QPointer<PlayerEngine> m_recordedFor;
    QString m_audioSelection = QStringLiteral("auto");
    QString m_subtitleSelection = QStringLiteral("auto");
    QList<AudioTrackRecord> m_audioTracks;
    QString m_initialAudioId;
    bool m_audioBusy = false;
};

} // namespace quillar
