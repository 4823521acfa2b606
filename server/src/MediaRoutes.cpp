// Media files, live playlists and generated images, and the health check
// that says whether the sample media is ready.
#include "Guards.h"
#include "Http.h"
#include "LiveTimestamps.h"
#include "Process.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unistd.h>
#include <vector>

namespace quillar::server {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The lookup is case-sensitive, so an extension that is not listed in exactly this form is sent as
// plain bytes.
std::string contentTypeFor(const fs::path &path)
{
    static const std::map<std::string, std::string> types = {
        {".m3u8", "application/vnd.apple.mpegurl"},
        {".m4s", "video/iso.segment"},
        {".mp4", "video/mp4"},
        {".mkv", "video/x-matroska"},
        {".ts", "video/mp2t"},
        {".vtt", "text/vtt; charset=utf-8"},
        {".jpg", "image/jpeg"},
        {".png", "image/png"}};
    const auto it = types.find(path.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

// Text for ImageMagick's caption: no file references or escapes.
std::string captionText(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '@' || c == '\\' || c == '%')
            continue;
        out += c;
    }
    return out.empty() ? std::string("Quillar") : out;
}

// Turns a seed into a "#rrggbb" colour, the same one for the same seed and lightness. Seed 0 at
// lightness 0.55 gives c = 0.585, x = 0 and m = 0.2575, so red is 0.8425 * 255 = 214 and the
// others 65: "#d64141".
std::string colourFor(std::uint64_t seed, double lightness)
{
    // A hue from the seed, a fixed saturation, converted from HSL to RGB.
    const double h = static_cast<double>(seed % 360);
    const double s = 0.65;
    const double c = (1 - std::fabs(2 * lightness - 1)) * s;
    const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1));
    const double m = lightness - c / 2;
    double r = 0, g = 0, b = 0;
    // Each 60-degree sector gives the full chroma c to one channel, the partial x to a second and
    // nothing to the third; m then lifts all three to the wanted lightness.
    if (h < 60) {
        r = c;
        g = x;
    } else if (h < 120) {
        r = x;
        g = c;
    } else if (h < 180) {
        g = c;
        b = x;
    } else if (h < 240) {
        g = x;
        b = c;
    } else if (h < 300) {
        r = x;
        b = c;
    } else {
        r = c;
        b = x;
    }
    // Exactly "#", six digits and the NUL.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>((r + m) * 255),
                  static_cast<int>((g + m) * 255), static_cast<int>((b + m) * 255));
    return hex;
}

class MediaFiles
{
public:
    explicit MediaFiles(ServiceContext &ctx) : m_ctx(ctx) {}

    // Serves a file with Range support; a stall fault cuts it short. With a
    // shift, the file is transport-stream packets moved on by it as they go out.
    void serveFile(const httplib::Request &req, httplib::Response &res, const fs::path &path,
                   std::optional<TsShift> shift = std::nullopt)
    {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec || !fs::is_regular_file(path))
            return notFound(res, "Media not found.");
        // Checked here, where the size is known, before the library cuts the parts.
        if (!rangesWithin(req, size)) {
            // The library would cut this answer by the refused ranges too; it
            // owns the request and hands routes a const view of it.
            const_cast<httplib::Request &>(req).ranges.clear();
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return sendError(res, 416, "range_not_satisfiable",
                             "The requested range is not within the file.");
        }
        const auto stall = currentStall();
        res.set_header("Accept-Ranges", "bytes");
        res.set_content_provider(
            size, contentTypeFor(path),
            [this, path, stall, shift, sent = std::int64_t{0}](
                std::size_t offset, std::size_t length, httplib::DataSink &sink) mutable {
                std::ifstream in(path, std::ios::binary);
                // Packets are rewritten whole: read from the start of the packet
                // `offset` falls in to the end of the one the piece ends in, and
                // send only the piece.
                const std::size_t want = std::min<std::size_t>(length, 64 * 1024);
                const std::size_t skip = shift ? offset % kTsPacket : 0;
                const std::size_t end = skip + want;
                const std::size_t tail =
                    shift && end % kTsPacket != 0 ? kTsPacket - end % kTsPacket : 0;
                in.seekg(static_cast<std::streamoff>(offset - skip));
                std::vector<char> buffer(end + tail);
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                const auto read = static_cast<std::size_t>(in.gcount());
                if (shift)
                    shiftPackets(buffer.data(), read, *shift);
                auto got = static_cast<std::int64_t>(std::min(read, end)) -
                           static_cast<std::int64_t>(skip);
                if (got <= 0)
                    return false;
                if (skip > 0)
                    buffer.erase(buffer.begin(),
                                 buffer.begin() + static_cast<std::ptrdiff_t>(skip));
                if (stall && sent + got > stall->afterBytes) {
                    const auto allowed = std::max<std::int64_t>(0, stall->afterBytes - sent);
                    if (allowed > 0)
                        sink.write(buffer.data(), static_cast<std::size_t>(allowed));
                    m_ctx.sleepFor(stall->ms);
                    return false; // close the connection mid-body
                }
                sent += got;
                return sink.write(buffer.data(), static_cast<std::size_t>(got));
            });
    }

    // Media needs what a playback session needs: a token and a membership.
    bool requireMediaAccess(const httplib::Request &req, httplib::Response &res)
    {
        // Callers return at once on false and write nothing themselves, so requireMember must have
        // filled in the reply.
        return m_ctx.requireMember(req, res).has_value();
    }

    // Counts the segments from seg-000.ts up to the first gap. Files after a gap are not counted,
    // so every number below the result names a file that was there when counted.
    int liveSegmentCount()
    {
        int count = 0;
        while (fs::exists(m_ctx.mediaDir() / "live" / segmentName(count)))
            ++count;
        return count;
    }

    // How sequence number `seq` of a live stream is served: which pre-made
    // segment, moved on by the passes over the loop before it.
    void serveLiveSegment(const httplib::Request &req, httplib::Response &res, std::int64_t seq,
                          int segments)
    {
        const auto pass = static_cast<std::uint64_t>(seq / segments);
        const auto loopTicks = static_cast<std::uint64_t>(segments) *
                               static_cast<std::uint64_t>(m_ctx.options.liveSegmentSeconds) *
                               kTsClock;
        const auto counts = loopPackets(segments);
        serveFile(req, res,
                  m_ctx.mediaDir() / "live" / segmentName(static_cast<int>(seq % segments)),
                  shiftForPass(pass, loopTicks, *counts));
    }

    static std::string segmentName(int n)
    {
        char name[32];
        // Pads to three digits but does not cut: 7 gives "seg-007.ts" and 1000 gives
        // "seg-1000.ts".
        std::snprintf(name, sizeof name, "seg-%03d.ts", n);
        return name;
    }

    // A sliding window over an endless sequence of segments that loops the
    // pre-made ones; the sequence number follows the wall clock, so every
    // viewer of a channel sees the same moving window.
    void livePlaylist(httplib::Response &res)
    {
        const int segments = liveSegmentCount();
        if (segments == 0)
            return sendError(res, 503, "media_unavailable", "Live media is still being prepared.");
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        const std::int64_t current = seconds / m_ctx.options.liveSegmentSeconds;
        const std::int64_t first =
            std::max<std::int64_t>(0, current - m_ctx.options.liveWindow + 1);
        // The segments are served with timestamps that keep rising across
        // the loop's wraps (serveLiveSegment), so the stream has no discontinuities.
        std::string m3u8 = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                           std::to_string(m_ctx.options.liveSegmentSeconds) +
                           "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
        for (std::int64_t seq = first; seq <= current; ++seq) {
            m3u8 += "#EXTINF:" + std::to_string(m_ctx.options.liveSegmentSeconds) + ".000,\nseg-" +
                    std::to_string(seq) + ".ts\n";
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_content(m3u8, "application/vnd.apple.mpegurl");
    }

    struct ImageSpec
    {
        int width;
        int height;
    };

    // Fetches the text to draw on an image. Nothing comes back for an unknown entity or a missing
    // row, which the caller answers with 404; a NULL title comes back empty and is drawn with the
    // fallback caption.
    std::optional<std::string> imageLabel(const std::string &entity, std::int64_t id)
    {
        static const std::map<std::string, std::string> queries = {
            {"movie", "SELECT title FROM movies WHERE id = ?"},
            {"tv", "SELECT name FROM series WHERE id = ?"},
            {"episode", "SELECT title FROM episodes WHERE id = ?"},
            {"person", "SELECT name FROM people WHERE id = ?"},
            {"channel", "SELECT name FROM channels WHERE id = ?"}};
        const auto it = queries.find(entity);
        if (it == queries.end())
            return std::nullopt;
        // Declared before the statement, so the statement is finalized while the lock is still
        // held.
        auto guard = m_ctx.db->lock();
        auto st = m_ctx.db->prepare(it->second);
        st.bind(1, id);
        if (!st.step())
            return std::nullopt;
        return st.text(0);
    }

    void serveImage(const httplib::Request &req, httplib::Response &res)
    {
        const std::string kind = req.matches[1];
        const std::string entity = req.matches[2];
        // The route allows at most 15 digits, which always fit in 64 bits.
        const auto id = parseInt(req.matches[3]).value_or(-1);
        const std::string ext = req.matches[4];
        static const std::map<std::string, std::pair<ImageSpec, std::string>> lightKinds = {
            {"poster", {{300, 450}, "jpg"}},
            {"backdrop", {{960, 540}, "jpg"}},
            {"still", {{400, 225}, "jpg"}},
            {"profile", {{240, 240}, "png"}},
            {"logo", {{320, 180}, "png"}}};
        // Real catalogues serve posters and backdrops far larger than they are drawn.
        static const std::map<std::string, std::pair<ImageSpec, std::string>> realisticKinds = {
            {"poster", {{500, 750}, "jpg"}},
            {"backdrop", {{1920, 1080}, "jpg"}},
            {"still", {{400, 225}, "jpg"}},
            {"profile", {{240, 240}, "png"}},
            {"logo", {{320, 180}, "png"}}};
        // Both tables must hold the same kinds, since the point size below looks the kind up in
        // lightKinds whichever profile is active.
        const auto &kinds = m_ctx.realisticMedia() ? realisticKinds : lightKinds;
        const auto k = kinds.find(kind);
        // Looked up even when the image is already cached, so a picture whose row is gone gives
        // 404 rather than an old file.
        const auto label = imageLabel(entity, id);
        if (k == kinds.end() || k->second.second != ext || !label)
            return notFound(res, "Image not found.");

        const fs::path cache =
            m_ctx.imageDir() / (kind + "-" + entity + "-" + std::to_string(id) + "." + ext);
        // A quick test without the lock; makeImage repeats it under the lock. It can trust a file
        // it finds, because pictures only get this name once they are finished.
        if (!fs::exists(cache)) {
            std::error_code ec;
            fs::create_directories(cache.parent_path(), ec);
            // The process id and the serial keep two attempts from writing to the same file. It
            // lies beside the final file, so the rename stays within one file system.
            const fs::path temp = cache.string() + ".tmp" + std::to_string(getpid()) + "-" +
                                  std::to_string(m_imageSerial.fetch_add(1));
            // Id and kind alone choose the colours, so a movie and a series with the same id get
            // the same poster gradient. The gradient's second colour is 140 degrees further round
            // the hue circle.
            const auto seed =
                static_cast<std::uint64_t>(id) * 2654435761ULL + std::hash<std::string>{}(kind);
            const auto [w, h] = k->second.first;
            // The caption keeps its share of the picture at either profile's size.
            const int pointSize = (kind == "backdrop" ? 44 : (kind == "profile" ? 22 : 28)) * w /
                                  lightKinds.at(kind).first.width;
            // The arguments are a list, so the title stays one argument whatever spaces or quotes
            // it has. The caption box is narrower than the picture: a 300x450 poster gets 263x225,
            // with text of size 28, or 46 when the poster is 500 wide. The output names its format
            // in front because the temporary file's ending does not tell it.
            const std::vector<std::string> argv = {
                "convert",
                "-size",
                std::to_string(w) + "x" + std::to_string(h),
                "gradient:" + colourFor(seed, 0.55) + "-" + colourFor(seed + 140, 0.22),
                "(",
                "-size",
                std::to_string(w - w / 8) + "x" + std::to_string(h / 2),
                "-background",
                "none",
                "-fill",
                "white",
                "-font",
                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                "-pointsize",
                std::to_string(pointSize),
                "-gravity",
                "center",
                "caption:" + captionText(*label),
                ")",
                "-gravity",
                "center",
                "-composite",
                "-depth",
                "8",
                "-quality",
                "85",
                ext + ":" + temp.string()};
            switch (makeImage(cache, temp, argv)) {
            case Made::Ready:
                break;
            case Made::Busy:
                res.set_header("Retry-After", "1");
                return sendError(res, 503, "image_busy",
                                 "Too many images are being made; try again shortly.");
            case Made::Failed:
                return sendError(res, 503, "image_unavailable",
                                 "The image could not be generated.");
            }
        }
        res.set_header("Cache-Control", "public, max-age=86400");
        serveFile(req, res, cache);
    }

private:
    enum class Made
    {
        Ready,
        Busy,
        Failed
    };

    // Makes the image at `cache` unless it is there. Each image is made once
    // (requests for one being made wait for it), a few at a time, and only a
    // bounded number of requests wait; the rest are told to come back.
    Made makeImage(const fs::path &cache, const fs::path &temp,
                   const std::vector<std::string> &argv)
    {
        // One lock covers every check and the claim below, so two requests cannot both decide to
        // make the same image or take the last slot.
        std::unique_lock lock(m_imagesMutex);
        for (;;) {
            // Looked at anew after every wake-up, since the image may have been finished
            // meanwhile.
            if (fs::exists(cache))
                return Made::Ready;
            if (m_making.count(cache) != 0) {
                // Being made for another request: wait for that one.
                m_imagesChanged.wait(lock);
                // Starts over rather than assuming success: if the other request failed, this one
                // goes on to try for itself.
                continue;
            }
            if (m_running < m_ctx.options.imageSlots)
                break;
            // The queue for slots is full, so the request is turned away at once instead of
            // holding a server thread.
            if (m_waiting >= m_ctx.options.imageQueueLimit)
                return Made::Busy;
            ++m_waiting;
            m_imagesChanged.wait(lock);
            --m_waiting;
        }
        m_making.insert(cache);
        ++m_running;
        // Released while the program runs, so that other images can be made and finished ones
        // found.
        lock.unlock();

        std::error_code ec;
        bool made = runProgram(argv) == 0 && fs::exists(temp);
        // The rename publishes the picture in one step, so a request that tests for the cached
        // file without the lock never finds a half-written one.
        if (made)
            fs::rename(temp, cache, ec);
        // Clears what a failed run left behind; after a successful rename there is nothing to
        // remove, and the error code absorbs that.
        fs::remove(temp, ec);
        // Judged by the file itself, so a rename that failed counts as a failure too.
        made = fs::exists(cache);

        lock.lock();
        // Both the claim and the slot are given back on failure as well; otherwise requests for
        // this image would wait for good and the slot would stay taken.
        m_making.erase(cache);
        --m_running;
        lock.unlock();
        // Wakes everyone, because some wait for this image and others for a free slot; waking just
        // one could pick a thread that cannot go on.
        m_imagesChanged.notify_all();
        return made ? Made::Ready : Made::Failed;
    }

    // The payload packets per stream of one pass over the loop, counted
    // once per loop (the segments do not change once made).
    std::shared_ptr<const LoopPackets> loopPackets(int segments)
    {
        std::lock_guard lock(m_loopMutex);
        if (m_loop && m_loopSegments == segments && m_loopDir == m_ctx.mediaDir())
            return m_loop;
        auto counts = std::make_shared<LoopPackets>();
        for (int i = 0; i < segments; ++i) {
            std::ifstream in(m_ctx.mediaDir() / "live" / segmentName(i), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            countPayloadPackets(bytes, *counts);
        }
        m_loop = counts;
        m_loopSegments = segments;
        m_loopDir = m_ctx.mediaDir();
        return m_loop;
    }

    ServiceContext &m_ctx;
    std::mutex m_loopMutex;
    std::shared_ptr<const LoopPackets> m_loop;
    int m_loopSegments = 0;
    fs::path m_loopDir;
    std::atomic<unsigned> m_imageSerial{0};
    std::mutex m_imagesMutex;
    std::condition_variable m_imagesChanged;
    // Cache paths claimed by a running makeImage; guarded by m_imagesMutex, as are the two
    // counters below.
    std::set<fs::path> m_making;
    int m_running = 0;
    // Counts only requests waiting for a free slot, not those waiting for an image already being
    // made.
    int m_waiting = 0;
};

} // namespace

void addMediaRoutes(httplib::Server &s, ServiceContext &ctx)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    // The routes share the image generation slots; they live as long as the routes do.
    auto media = std::make_shared<MediaFiles>(ctx);

    s.Get("/api/v1/health", [&ctx](Req, Res res) {
        sendJson(res, 200, {{"status", "ok"}, {"media_ready", ctx.mediaGenerated.load()}});
    });
    s.Get(
        R"(/media/vod/(long|short)/((?:[A-Za-z0-9_-]+/)?[A-Za-z0-9_-]+\.(?:m3u8|m4s|mp4|mkv|vtt)))",
        [media, &ctx](Req req, Res res) {
            if (!media->requireMediaAccess(req, res))
                return;
            if (req.path.find("..") != std::string::npos)
                return notFound(res);
            media->serveFile(req, res,
                             ctx.mediaDir() / "vod" / std::string(req.matches[1]) /
                                 std::string(req.matches[2]));
        });
    s.Get(R"(/media/live/(\d{1,15})/index\.m3u8)", [media, &ctx](Req req, Res res) {
        if (!media->requireMediaAccess(req, res))
            return;
        if (!ctx.channelExists(parseInt(req.matches[1]).value_or(-1)))
            return notFound(res, "Channel not found.");
        media->livePlaylist(res);
    });
    s.Get(R"(/media/live/(\d{1,15})/seg-(\d{1,15})\.ts)", [media, &ctx](Req req, Res res) {
        if (!media->requireMediaAccess(req, res))
            return;
        const int segments = media->liveSegmentCount();
        if (segments == 0 || !ctx.channelExists(parseInt(req.matches[1]).value_or(-1)))
            return notFound(res, "Media not found.");
        media->serveLiveSegment(req, res, parseInt(req.matches[2]).value_or(0), segments);
    });
    s.Get(R"(/images/([a-z]+)/([a-z]+)-(\d{1,15})\.(jpg|png))",
          [media](Req req, Res res) { media->serveImage(req, res); });
}

} // namespace quillar::server
