/*
 * Turns libmpv's log messages and property nodes into Qt values for the engine's event handling.
 * The functions keep no state and only read their arguments. Everything they return is a copy, so
 * it stays valid after the next mpv_wait_event call invalidates the event's data.
 */
#include "mpv/MpvClient.h"

#include <mpv/client.h>

namespace quillar {

std::optional<QString> mpvReportedError(QByteArrayView prefix, QByteArrayView level,
                                        QByteArrayView text)
{
    // An exact match, so "fatal" and "warn" messages yield nothing too.
    if (level != QByteArrayView("error"))
        return std::nullopt;
    static const QByteArrayView modules[] = {"file", "vd", "ad", "cplayer", "stream"};
    bool reported = false;
    for (QByteArrayView m : modules)
        reported = reported || prefix == m;
    // From ffmpeg, "tcp: connection failed" passes, while an error starting with "h264:" is
    // dropped.
    if (!reported && prefix == QByteArrayView("ffmpeg"))
        reported = text.startsWith(QByteArrayView("tcp:"));
    if (!reported)
        return std::nullopt;
    // libmpv ends log lines with a newline, which must not reach the error text.
    return QString::fromUtf8(text).trimmed();
}

namespace {

QString nodeString(const mpv_node &n)
{
    // The format says which union member is valid, so it is checked before any read. An integer id
    // 2 becomes "2", the textual form in which the engine observes "aid" and "sid".
    switch (n.format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(n.u.string);
    case MPV_FORMAT_INT64:
        return QString::number(n.u.int64);
    default:
        return {};
    }
}

} // namespace

QList<PlayerTrack> parseMpvTrackList(const mpv_node &node)
{
    QList<PlayerTrack> tracks;
    if (node.format != MPV_FORMAT_NODE_ARRAY || !node.u.list)
        return tracks;
    for (int i = 0; i < node.u.list->num; ++i) {
        const mpv_node &entry = node.u.list->values[i];
        // A malformed entry is skipped without losing the tracks around it.
        if (entry.format != MPV_FORMAT_NODE_MAP || !entry.u.list)
            continue;
        PlayerTrack t;
        const mpv_node_list *map = entry.u.list;
        for (int k = 0; k < map->num; ++k) {
            const QByteArrayView key(map->keys[k]);
            const mpv_node &v = map->values[k];
            if (key == QByteArrayView("id"))
                t.id = nodeString(v);
            else if (key == QByteArrayView("type"))
                t.type = nodeString(v);
            else if (key == QByteArrayView("title"))
                t.title = nodeString(v);
            else if (key == QByteArrayView("lang"))
                t.lang = nodeString(v);
            else if (key == QByteArrayView("selected") && v.format == MPV_FORMAT_FLAG)
                t.selected = v.u.flag != 0;
            else if (key == QByteArrayView("external") && v.format == MPV_FORMAT_FLAG)
                t.external = v.u.flag != 0;
        }
        // Tracks are selected by id, so an entry without a usable one is left out.
        if (!t.id.isEmpty())
            tracks.append(t);
    }
    return tracks;
}

double mpvCacheEnd(const mpv_node &state)
{
    if (state.format != MPV_FORMAT_NODE_MAP || !state.u.list)
        return 0;
    const mpv_node_list *map = state.u.list;
    for (int k = 0; k < map->num; ++k) {
        if (QByteArrayView(map->keys[k]) != QByteArrayView("cache-end"))
            continue;
        const mpv_node &v = map->values[k];
        if (v.format == MPV_FORMAT_DOUBLE)
            return v.u.double_;
        if (v.format == MPV_FORMAT_INT64)
            return double(v.u.int64);
    }
    // Also reached when "cache-end" is present but not a number.
    return 0;
}

} // namespace quillar
