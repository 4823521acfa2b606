#pragma once

// What the engine reads from libmpv's replies and events: the outcome of a request, the rule
// that turns log messages into error events, the track list and the read-ahead cache.

#include "playback/PlayerEngine.h"

#include <optional>
#include <QByteArrayView>
#include <QList>
#include <QString>

struct mpv_node;

namespace quillar {

// The text of an error event for a libmpv log message, or nothing when the message is not one
// the player reports: level "error" from the file, decoder, player and stream modules, and
// ffmpeg's connection errors.
std::optional<QString> mpvReportedError(QByteArrayView prefix, QByteArrayView level,
                                        QByteArrayView text);

// Parses the node of the "track-list" property.
QList<PlayerTrack> parseMpvTrackList(const mpv_node &node);
// The "cache-end" of libmpv's "demuxer-cache-state" (a map), in seconds; 0 when absent.
double mpvCacheEnd(const mpv_node &state);

// The outcome of one libmpv request: error < 0 is a failure described by message.
struct MpvResult
{
    int error = 0;
    QString message;
    bool ok() const { return error >= 0; }
};

} // namespace quillar
