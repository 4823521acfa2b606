#include "mpv/MpvOptions.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace quillar {

const QList<QPair<QByteArray, QByteArray>> &mpvCreationOptions()
{
    static const QList<QPair<QByteArray, QByteArray>> options = [] {
        const QByteArray protocols = "udp,rtp,tcp,tls,data,file,http,https,crypto";
        const QByteArray lavf = "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
                                "protocol_whitelist=[" +
                                protocols + "]";
        return QList<QPair<QByteArray, QByteArray>>{
            {"idle", "yes"},
            {"pause", "yes"},
            {"keep-open", "yes"},
            {"audio-display", "no"},
            {"network-timeout", "5"},
            {"cache", "yes"},
            {"cache-on-disk", "yes"},
            {"demuxer-max-bytes", "134217728"},
            {"demuxer-max-back-bytes", "134217728"},
            {"demuxer-lavf-o", lavf},
            {"hr-seek", "yes"},
            {"hr-seek-framedrop", "no"},
            {"scale", "bilinear"},
            {"dscale", "bilinear"},
            {"dither", "no"},
            {"correct-downscaling", "no"},
            {"linear-downscaling", "no"},
            {"sigmoid-upscaling", "no"},
            {"hdr-compute-peak", "no"},
            {"subs-fallback", "yes"},
            {"subs-with-matching-audio", "yes"},
            {"sub-ass", "no"},
            {"sub-visibility", "no"},
            {"secondary-sub-visibility", "no"},
            {"osc", "no"},
            {"osd-level", "0"},
            // libmpv's built-in scripts (the URL resolver that runs youtube-dl on a failed
            // open, the statistics overlay, the console, conditional profiles) each run a Lua
            // state on a thread of their own; the player uses none of them.
            {"load-scripts", "no"},
            {"ytdl", "no"},
            {"load-stats-overlay", "no"},
            {"load-osd-console", "no"},
            {"load-auto-profiles", "no"},
            // A core taken up again (the next channel, the next episode) first ends its previous
            // source's demuxer. libmpv would wait up to 0.1 s for it to end its network reads
            // itself, which a live stream waiting for its next segment does not do in that time;
            // the next source would wait too. Nothing of the old source is wanted any more.
            {"demuxer-termination-timeout", "0"},
            // No picture until a video surface attaches (MpvVideoItem switches these).
            {"vid", "no"},
            {"vo", "null"},
        };
    }();
    return options;
}

QString mpvCacheDirectory()
{
    static const QString directory = [] {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (base.isEmpty())
            return QString();
        QString path = base + QStringLiteral("/player");
        if (!QDir().mkpath(path) ||
            !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            qWarning("The player's cache directory %s cannot be made; streams are cached in "
                     "memory",
                     qPrintable(path));
            return QString();
        }
        return path;
    }();
    return directory;
}

bool mpvOptionIsNewerThanLibrary(QByteArrayView name)
{
    // "subs-fallback" arrived in mpv 0.36; Debian 12's 0.35 falls back to default-flagged
    // subtitle tracks on its own.
    return name == QByteArrayView("subs-fallback");
}

} // namespace quillar
