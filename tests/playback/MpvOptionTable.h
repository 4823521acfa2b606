#pragma once

// The options every engine's core is made with, as the tests expect them: the rules test checks
// the engine's table against these rows, the real-core test reads each one back from a core.

#include <QByteArray>
#include <QList>

namespace quillar::test {

struct ExpectedMpvOption
{
    QByteArray name;
    QByteArray value; // as the engine sets it
    // As the core gives it back as text when that differs (libmpv writes numbers with six
    // decimals); empty when it is the value.
    QByteArray readBack{};
    // False for an option checked otherwise (a key-value list, read back as a map).
    bool readAsText = true;

    [[nodiscard]] QByteArray expectedText() const { return readBack.isEmpty() ? value : readBack; }
};

inline const QList<ExpectedMpvOption> &expectedMpvOptions()
{
    static const QList<ExpectedMpvOption> options = [] {
        QList<ExpectedMpvOption> rows{
            {"idle", "yes"},
            {"pause", "yes"},
            {"keep-open", "yes"},
            {"audio-display", "no"},
            {"network-timeout", "5", "5.000000"},
            {"cache", "yes"},
            {"cache-on-disk", "yes"},
            {"demuxer-max-bytes", "134217728"},
            {"demuxer-max-back-bytes", "134217728"},
            {"demuxer-lavf-o",
             "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
             "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]",
             {},
             false},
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
            {"load-scripts", "no"},
            {"ytdl", "no"},
            {"load-stats-overlay", "no"},
            {"load-osd-console", "no"},
            {"load-auto-profiles", "no"},
            {"demuxer-termination-timeout", "0", "0.000000"},
            {"vid", "no"},
            {"vo", "null"},
        };
        return rows;
    }();
    return options;
}

} // namespace quillar::test
