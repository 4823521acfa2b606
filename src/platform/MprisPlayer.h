#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace quillar {

// What the desktop's media controls show of one player, in MPRIS terms.
struct MprisMetadata
{
    QString trackId{};  // an object path naming the item played; empty for none
    QString title{};    // xesam:title
    QString album{};    // xesam:album: an episode's series; empty otherwise
    QString artUrl{};   // mpris:artUrl: the poster's address; empty for none
    qint64 lengthUs{0}; // mpris:length in microseconds; 0 while unknown

    friend bool operator==(const MprisMetadata &, const MprisMetadata &) = default;
};

// One player as the desktop's media controls (MPRIS) see it: its state, kept current by its
// owner, and the commands the desktop sends, as signals. MprisService publishes the player
// attached last on the session bus.
class MprisPlayer : public QObject
{
    Q_OBJECT

public:
    enum class Status
    {
        Stopped,
        Paused,
        Playing
    };

    using QObject::QObject;

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] const MprisMetadata &metadata() const { return m_metadata; }
    [[nodiscard]] qint64 positionUs() const { return m_positionUs; }
    [[nodiscard]] double volume() const { return m_volume; } // 0..1
    [[nodiscard]] bool canGoNext() const { return m_canGoNext; }
    [[nodiscard]] bool canGoPrevious() const { return m_canGoPrevious; }
    [[nodiscard]] bool canPlay() const { return m_canPlay; }
    [[nodiscard]] bool canPause() const { return m_canPause; }
    [[nodiscard]] bool canSeek() const { return m_canSeek; }

    // Each setter announces a change of the MPRIS property it sets with changed().
    void setStatus(Status status);
    void setMetadata(const MprisMetadata &metadata);
    void setVolume(double volume);
    void setCanGoNext(bool can);
    void setCanGoPrevious(bool can);
    void setCanPlay(bool can);
    void setCanPause(bool can);
    void setCanSeek(bool can);
    // The position is read by the desktop when it wants it; it is not announced.
    void setPositionUs(qint64 position) { m_positionUs = position; }
    // The position jumped (a seek): announced with seeked().
    void announceSeek(qint64 position);

Q_SIGNALS:
    // Names of the org.mpris.MediaPlayer2.Player properties that changed.
    void changed(const QStringList &properties);
    void seeked(qint64 positionUs);

    // What the desktop asks for.
    void playPauseRequested();
    void playRequested();
    void pauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    void seekRequested(qint64 offsetUs);
    void setPositionRequested(const QString &trackId, qint64 positionUs);
    void volumeRequested(double volume);

private:
    template<typename T> void update(T &member, const T &value, const char *property);

    Status m_status = Status::Stopped;
    MprisMetadata m_metadata;
    qint64 m_positionUs = 0;
    double m_volume = 1.0;
    bool m_canGoNext = false;
    bool m_canGoPrevious = false;
    bool m_canPlay = false;
    bool m_canPause = false;
    bool m_canSeek = false;
};

} // namespace quillar
