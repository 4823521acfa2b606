#pragma once

#include "playback/PlayerEngine.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace quillar {

class PlayerTracks;

// The track sheet of the player screen: the audio menu or the subtitle menu, as rows to show.
//
// The sheet stays with the engine it was opened on: its lists follow that engine's track lists
// (the last ones are kept if the engine goes away) and its subtitle rows act on it, while an
// audio row always switches the audio of the screen's current engine.
class TrackMenu : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the player screen")
    Q_PROPERTY(bool audio READ isAudio CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    // Each row: label (text), icon ("audiotrack", "closed_caption" or empty), checked (bool).
    Q_PROPERTY(QVariantList rows READ rowsForQml NOTIFY rowsChanged)

public:
    enum class RowKind
    {
        AudioTrack,
        EngineSubtitle,
        ExternalSubtitle
    };
    struct Row
    {
        RowKind kind;
        QString id; // the track id; for an external subtitle, the text of its "url"
        QString label;
        bool checked = false;
        QString language; // the track's language code; empty when unknown or not a track
    };

    TrackMenu(bool audio, PlayerEngine *engine, PlayerTracks *tracks,
              QList<QJsonObject> externalSubtitles, QObject *parent = nullptr);

    [[nodiscard]] bool isAudio() const { return m_audio; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QList<Row> rows() const { return m_rows; }
    [[nodiscard]] QVariantList rowsForQml() const;
    [[nodiscard]] PlayerEngine *engine() const { return m_engine; }

    // Chooses row `index`: asks for the sheet to close first, then acts on the choice.
    Q_INVOKABLE void choose(int index);
    // The close button, or the sheet dismissed.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void rowsChanged();
    void closeRequested();
    // The user chose an engine track of `type` ("audio" or "sub") in `language`.
    void languageChosen(const QString &type, const QString &language);

private:
    void rebuild();

    bool m_audio;
    QPointer<PlayerEngine> m_engine;
    PlayerEngine *m_engineKey; // identity of the engine, also once it is gone
    QPointer<PlayerTracks> m_tracks;
    QList<QJsonObject> m_externalSubtitles;
    QList<PlayerTrack> m_lastTracks;
    QList<Row> m_rows;
};

} // namespace quillar
