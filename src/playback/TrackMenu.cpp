/*
 * Builds the rows of an audio or a subtitle menu and carries out the user's choice. Construction
 * reads the engine's track list and subscribes to its changes and to the selection kept by
 * PlayerTracks; either signal runs rebuild(), which makes a fresh row list and swaps it in when it
 * differs from m_rows. QML reads the rows through rowsForQml() and answers with choose(), whose
 * index refers to m_rows as it stands at that moment. choose() asks for the menu to close before
 * it touches the engine, so from there on it works on local copies.
 */
#include "playback/TrackMenu.h"

#include "playback/PlaybackSession.h"
#include "playback/PlayerTracks.h"
#include "playback/TrackLanguage.h"

#include <algorithm>
#include <QUrl>
#include <utility>

namespace quillar {

namespace {

// These ids go to the engine and to PlayerTracks in the same way as real track ids.
const QString kAuto = QStringLiteral("auto");
const QString kNo = QStringLiteral("no");

QString pseudoLabel(const QString &id)
{
    return id == kNo ? TrackMenu::tr("Off") : TrackMenu::tr("Automatic");
}

// The label of an external subtitle: its "label", else its "language", else a generic name.
QString externalLabel(const QJsonObject &subtitle)
{
    // The order of the keys is the priority, and a value that is empty or no string falls through:
    // an empty "label" with "language" set to "en" gives "en".
    for (const char *key : {"label", "language"}) {
        const QJsonValue value = subtitle.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty()) {
            return value.toString();
        }
    }
    return TrackMenu::tr("External subtitle");
}

} // namespace

TrackMenu::TrackMenu(bool audio, PlayerEngine *engine, PlayerTracks *tracks,
                     QList<QJsonObject> externalSubtitles, QObject *parent)
    : QObject(parent), m_audio(audio), m_engine(engine), m_engineKey(engine), m_tracks(tracks),
      m_externalSubtitles(std::move(externalSubtitles))
{
    if (engine != nullptr) {
        m_lastTracks = engine->trackList();
        connect(engine, &PlayerEngine::tracksChanged, this, [this] {
            // Once the engine is gone, m_lastTracks keeps its last list and the rows are rebuilt
            // from that.
            if (m_engine) {
                m_lastTracks = m_engine->trackList();
            }
            rebuild();
        });
    }
    if (tracks != nullptr) {
        // Check marks come from PlayerTracks, not from the track list, so a changed selection
        // needs a rebuild of its own.
        connect(tracks, &PlayerTracks::selectionChanged, this, &TrackMenu::rebuild);
    }
    rebuild();
}

QString TrackMenu::title() const
{
    return m_audio ? tr("Audio tracks") : tr("Subtitles");
}

void TrackMenu::rebuild()
{
    QList<Row> rows;
    if (m_audio) {
        // Without PlayerTracks this is a null text, which matches no row with a non-empty id, so
        // "Off" is not checked either.
        const QString current = m_tracks ? m_tracks->currentAudioId(m_engineKey) : QString();
        rows.append({RowKind::AudioTrack, kNo, pseudoLabel(kNo), current == kNo, QString()});
        const QList<AudioTrackRecord> seen =
            m_tracks ? m_tracks->mergeAudioTracks(m_lastTracks) : QList<AudioTrackRecord>();
        for (const AudioTrackRecord &record : seen) {
            rows.append({RowKind::AudioTrack, record.id,
                         trackLabel(record.id, record.title, record.lang), current == record.id,
                         record.lang});
        }
    } else {
        // The raw pointer serves as a lookup key here, so the recorded choice can still be found
        // after m_engine has become null.
        const QString current = m_tracks ? m_tracks->recordedSubtitle(m_engineKey) : kAuto;
        for (const QString &pseudo : {kAuto, kNo}) {
            rows.append({RowKind::EngineSubtitle, pseudo, pseudoLabel(pseudo), current == pseudo,
                         QString()});
        }
        for (const PlayerTrack &track : std::as_const(m_lastTracks)) {
            // Both pseudo ids already have a row above; listing such a track again would show the
            // choice twice.
            if (track.type != QLatin1String("sub") || track.id == kAuto || track.id == kNo) {
                continue;
            }
            rows.append({RowKind::EngineSubtitle, track.id,
                         trackLabel(track.id, track.title, track.lang), current == track.id,
                         track.lang});
        }
        // These rows stay unchecked, and their empty language keeps choose() from emitting
        // languageChosen for them.
        for (const QJsonObject &subtitle : std::as_const(m_externalSubtitles)) {
            rows.append({RowKind::ExternalSubtitle, subtitle.value(QLatin1String("url")).toString(),
                         externalLabel(subtitle), false, QString()});
        }
    }
    // The sizes are compared first because this form of std::equal reads as many elements of
    // m_rows as rows has.
    if (rows.size() == m_rows.size() &&
        std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), [](const Row &a, const Row &b) {
            return a.kind == b.kind && a.id == b.id && a.label == b.label &&
                   a.checked == b.checked && a.language == b.language;
        })) {
        return;
    }
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
}

QVariantList TrackMenu::rowsForQml() const
{
    QVariantList out;
    for (const Row &row : m_rows) {
        QString icon;
        if (row.kind == RowKind::AudioTrack) {
            icon = QStringLiteral("audiotrack");
        } else if (row.kind == RowKind::EngineSubtitle) {
            icon = QStringLiteral("closed_caption");
        }
        out.append(QVariantMap{{"label", row.label}, {"icon", icon}, {"checked", row.checked}});
    }
    return out;
}

void TrackMenu::close()
{
    Q_EMIT closeRequested();
}

void TrackMenu::choose(int index)
{
    // The index comes from QML and may belong to a longer list that a rebuild has since replaced.
    if (index < 0 || index >= m_rows.size()) {
        return;
    }
    const Row row = m_rows.at(index);
    // "Off" and "Automatic" have no language, so choosing them reports none.
    if (!row.language.isEmpty() && row.kind != RowKind::ExternalSubtitle) {
        Q_EMIT languageChosen(row.kind == RowKind::AudioTrack ? QStringLiteral("audio")
                                                              : QStringLiteral("sub"),
                              row.language);
    }
    QPointer<PlayerTracks> tracks = m_tracks;
    QPointer<PlayerEngine> engine = m_engine;
    Q_EMIT closeRequested(); // may schedule this object's deletion; only copies are used below
    if (!tracks) {
        return;
    }
    switch (row.kind) {
    case RowKind::AudioTrack:
        // No engine is passed: unlike the subtitle cases, this one does not need the menu's own
        // engine to be alive.
        tracks->setAudio(row.id);
        break;
    case RowKind::EngineSubtitle:
        if (engine) {
            engine->setSubtitleTrack(row.id);
            tracks->recordSubtitle(engine, row.id);
        }
        break;
    case RowKind::ExternalSubtitle:
        if (engine) {
            // The engine gets the address that engineMediaUrl() makes of this url, while the
            // record keeps the url itself.
            const QUrl url(absolutePlaybackUrl(row.id));
            engine->addSubtitle(engineMediaUrl(engine, url));
            tracks->recordSubtitle(engine, url.toString());
        }
        break;
    }
}

} // namespace quillar
