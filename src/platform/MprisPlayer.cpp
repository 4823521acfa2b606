/*
 * Keeps the state of one player and turns a real change of it into a single changed() signal
 * naming the MPRIS property, while a jump in position goes out as seeked() instead.
 */
#include "platform/MprisPlayer.h"

namespace quillar {

QString MprisPlayer::statusText() const
{
    switch (m_status) {
    case Status::Playing:
        return QStringLiteral("Playing");
    case Status::Paused:
        return QStringLiteral("Paused");
    case Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// `property` must be spelled exactly as the D-Bus property, since MprisService looks the value up
// by that name.
template<typename T> void MprisPlayer::update(T &member, const T &value, const char *property)
{
    if (member == value) {
        return;
    }
    // Stored before the signal: MprisService reads the new value back while changed() is being
    // delivered.
    member = value;
    Q_EMIT changed({QString::fromLatin1(property)});
}

void MprisPlayer::setStatus(Status status)
{
    update(m_status, status, "PlaybackStatus");
}

void MprisPlayer::setMetadata(const MprisMetadata &metadata)
{
    update(m_metadata, metadata, "Metadata");
}

void MprisPlayer::setVolume(double volume)
{
    // Bounded before the comparison: with 1.0 stored, a request for 1.4 becomes 1.0 and announces
    // nothing.
    update(m_volume, qBound(0.0, volume, 1.0), "Volume");
}

void MprisPlayer::setCanGoNext(bool can)
{
    update(m_canGoNext, can, "CanGoNext");
}

void MprisPlayer::setCanGoPrevious(bool can)
{
    update(m_canGoPrevious, can, "CanGoPrevious");
}

void MprisPlayer::setCanPlay(bool can)
{
    update(m_canPlay, can, "CanPlay");
}

void MprisPlayer::setCanPause(bool can)
{
    update(m_canPause, can, "CanPause");
}

void MprisPlayer::setCanSeek(bool can)
{
    update(m_canSeek, can, "CanSeek");
}

void MprisPlayer::announceSeek(qint64 position)
{
    m_positionUs = position;
    Q_EMIT seeked(position);
}

} // namespace quillar
