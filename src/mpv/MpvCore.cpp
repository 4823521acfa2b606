#include "mpv/MpvCore.h"

#include "mpvload/MpvLibrary.h"
#include "platform/Timings.h"

#include <chrono>
#include <condition_variable>
#include <mpv/client.h>
#include <mutex>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <thread>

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

std::optional<QString> mpvReportedError(QByteArrayView prefix, QByteArrayView level,
                                        QByteArrayView text)
{
    if (level != QByteArrayView("error"))
        return std::nullopt;
    static const QByteArrayView modules[] = {"file", "vd", "ad", "cplayer", "stream"};
    bool reported = false;
    for (QByteArrayView m : modules)
        reported = reported || prefix == m;
    if (!reported && prefix == QByteArrayView("ffmpeg"))
        reported = text.startsWith(QByteArrayView("tcp:"));
    if (!reported)
        return std::nullopt;
    return QString::fromUtf8(text).trimmed();
}

namespace {

QString nodeString(const mpv_node &n)
{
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
    return 0;
}

namespace {

// Book-keeping of the worker threads. It is shared with threads that may still run while the
// process ends, so it is never destroyed.
struct Workers
{
    std::atomic<int> liveCores{0};
    std::mutex mutex;
    std::condition_variable changed;
    int pendingStops = 0;    // stopping and core-making workers still running
    int pendingDestroys = 0; // cores handed over for destruction and not destroyed yet
    bool uiPostsClosed = false;
};

Workers &workers()
{
    static auto *w = new Workers;
    return *w;
}

[[noreturn]] void failCreate(mpv_handle *h, const QString &what, int error)
{
    mpv_terminate_destroy(h);
    throw PlayerEngineError(
        QStringLiteral("libmpv: %1: %2").arg(what, QString::fromUtf8(mpv_error_string(error))));
}

} // namespace

std::shared_ptr<MpvCore> MpvCore::create()
{
    // Loaded on first use (normally already loaded in the background: see preloadLibrary).
    std::string why;
    if (!mpvlib::available(&why)) {
        throw PlayerEngineError(QStringLiteral("The media engine (libmpv) could not be loaded: %1")
                                    .arg(QString::fromStdString(why)));
    }
    if (mpv_client_api_version() < MPV_MAKE_VERSION(2, 0)) {
        throw PlayerEngineError(
            QStringLiteral("The installed libmpv is too old (client API %1.%2, 2.0 needed)")
                .arg(mpv_client_api_version() >> 16)
                .arg(mpv_client_api_version() & 0xffff));
    }
    mpv_handle *h = mpv_create();
    if (!h) {
        throw PlayerEngineError(QStringLiteral(
            "libmpv could not create a player (out of memory, or LC_NUMERIC is not \"C\")"));
    }
    for (const auto &[name, value] : mpvCreationOptions()) {
        const int r = mpv_set_option_string(h, name.constData(), value.constData());
        if (r == MPV_ERROR_OPTION_NOT_FOUND && mpvOptionIsNewerThanLibrary(name))
            continue;
        if (r < 0)
            failCreate(h, QStringLiteral("option %1").arg(QString::fromLatin1(name)), r);
    }
    // Without a directory libmpv cannot make its cache file and keeps the cache in memory.
    if (const QString cache = mpvCacheDirectory(); !cache.isEmpty()) {
        const int r = mpv_set_option_string(h, "cache-dir", QFile::encodeName(cache).constData());
        if (r < 0)
            failCreate(h, QStringLiteral("option cache-dir"), r);
    }
    int r = mpv_request_log_messages(h, "warn");
    if (r < 0)
        failCreate(h, QStringLiteral("log messages"), r);
    r = mpv_initialize(h);
    if (r < 0)
        failCreate(h, QStringLiteral("initialise"), r);
    workers().liveCores.fetch_add(1);
    return std::shared_ptr<MpvCore>(new MpvCore(h));
}

void postToUi(std::function<void()> fn)
{
    Workers &w = workers();
    std::lock_guard lock(w.mutex);
    if (w.uiPostsClosed) {
        return;
    }
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }
}

void closeUiPosts()
{
    Workers &w = workers();
    std::lock_guard lock(w.mutex);
    w.uiPostsClosed = true;
}

void MpvCore::stopInBackground(std::shared_ptr<MpvCore> core, std::uint64_t idleReplyId,
                               std::chrono::milliseconds limit)
{
    {
        std::lock_guard lock(workers().mutex);
        ++workers().pendingStops;
    }
    std::thread([core = std::move(core), idleReplyId, limit]() mutable {
        mpv_handle *h = core->handle();
        mpv_observe_property(h, idleReplyId, "idle-active", MPV_FORMAT_FLAG);
        const char *stop[] = {"stop", nullptr};
        mpv_command(h, stop);
        waitForIdle(h, idleReplyId, limit);
        core->requestSurfaceRelease();
        core.reset(); // may hand the core to its destroying worker
        {
            std::lock_guard lock(workers().mutex);
            --workers().pendingStops;
        }
        workers().changed.notify_all();
    }).detach();
}

void MpvCore::stopForReuse(std::shared_ptr<MpvCore> core, std::uint64_t idleReplyId,
                           std::chrono::milliseconds limit, std::function<void()> stopped)
{
    {
        std::lock_guard lock(workers().mutex);
        ++workers().pendingStops;
    }
    std::thread([core = std::move(core), idleReplyId, limit,
                 stopped = std::move(stopped)]() mutable {
        mpv_handle *h = core->handle();
        mpv_observe_property(h, idleReplyId, "idle-active", MPV_FORMAT_FLAG);
        const char *stop[] = {"stop", nullptr};
        mpv_command(h, stop);
        const bool idle = waitForIdle(h, idleReplyId, limit);
        mpv_unobserve_property(h, idleReplyId);
        core->setSourceLoaded(false);
        // A core that did not stop in time is not trusted with another source.
        if (idle && MpvCorePool::put(core)) {
            if (stopped)
                stopped();
        } else {
            discard(std::move(core));
        }
        core.reset();
        {
            std::lock_guard lock(workers().mutex);
            --workers().pendingStops;
        }
        workers().changed.notify_all();
    }).detach();
}

void MpvCore::discard(std::shared_ptr<MpvCore> core)
{
    if (!core)
        return;
    core->beginRelease();
    core->requestSurfaceRelease();
    core.reset(); // the video surface may still hold it until its render context is freed
}

void MpvCore::beginRelease()
{
    if (m_releasing)
        return;
    m_releasing = true;
    std::lock_guard lock(workers().mutex);
    ++workers().pendingDestroys;
}

MpvCore::~MpvCore()
{
    beginRelease();
    // mpv_terminate_destroy waits for the core thread to finish: never on the UI or render thread.
    std::thread([h = m_handle, done = std::move(m_destroyed)] {
        mpv_terminate_destroy(h);
        workers().liveCores.fetch_sub(1);
        if (done)
            done();
        {
            std::lock_guard lock(workers().mutex);
            --workers().pendingDestroys;
        }
        workers().changed.notify_all();
    }).detach();
}

void MpvCore::requestSurfaceRelease()
{
    m_surfaceReleaseRequested.store(true);
    std::function<void()> notify;
    {
        std::lock_guard lock(m_notifyMutex);
        notify = m_surfaceReleaseNotifier;
    }
    if (notify)
        notify();
}

void MpvCore::setSurfaceReleaseNotifier(std::function<void()> notify)
{
    std::lock_guard lock(m_notifyMutex);
    m_surfaceReleaseNotifier = std::move(notify);
}

int MpvCore::liveCount()
{
    return workers().liveCores.load();
}

bool MpvCore::waitForIdle(mpv_handle *h, std::uint64_t idleReplyId, std::chrono::milliseconds limit)
{
    // Whatever else is queued (replies, other observations) does not end the wait: only the
    // idle observation, the core's shutdown, or the time limit.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
        const double left = std::chrono::duration<double>(deadline - now).count();
        const mpv_event *e = mpv_wait_event(h, left);
        if (e->event_id == MPV_EVENT_SHUTDOWN) {
            return false;
        }
        if (e->event_id == MPV_EVENT_PROPERTY_CHANGE && e->reply_userdata == idleReplyId) {
            const auto *p = static_cast<const mpv_event_property *>(e->data);
            if (p->format == MPV_FORMAT_FLAG && *static_cast<int *>(p->data) != 0) {
                return true;
            }
        }
    }
    return false;
}

bool MpvCore::waitForStopped(std::chrono::milliseconds limit)
{
    std::unique_lock lock(workers().mutex);
    return workers().changed.wait_for(lock, limit, [] { return workers().pendingStops == 0; });
}

bool MpvCore::waitForDestroyed(int timeoutMs)
{
    std::unique_lock lock(workers().mutex);
    return workers().changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [] { return workers().pendingDestroys == 0; });
}

// ---- the pool of idle cores ----

namespace {

struct IdleCore
{
    std::shared_ptr<MpvCore> core;
    std::chrono::steady_clock::time_point since;
};

// Shared with the release workers; never destroyed, like Workers.
struct Pool
{
    std::mutex mutex;
    std::vector<IdleCore> idle;
    bool preparing = false;
    std::vector<std::function<void()>> whenPrepared; // called once `preparing` ends
    bool closed = false;
};

Pool &pool()
{
    static auto *p = new Pool;
    return *p;
}

constexpr std::size_t kMaxIdleCores = 1;

// UI thread: discards the cores that have waited long enough, and looks again when the next
// one will have.
void expireIdleCores()
{
    static QTimer *timer = nullptr;
    if (timer == nullptr) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &expireIdleCores);
    }
    const auto kept = timings().idleCoreKept;
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<MpvCore>> expired;
    std::optional<std::chrono::steady_clock::time_point> next;
    {
        std::lock_guard lock(pool().mutex);
        auto &idle = pool().idle;
        for (auto it = idle.begin(); it != idle.end();) {
            if (now - it->since >= kept) {
                expired.push_back(std::move(it->core));
                it = idle.erase(it);
            } else {
                next = next ? std::min(*next, it->since + kept) : it->since + kept;
                ++it;
            }
        }
    }
    for (auto &core : expired)
        MpvCore::discard(std::move(core));
    if (next) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
        timer->start(std::max(std::chrono::milliseconds(1), wait));
    }
}

} // namespace

bool MpvCorePool::put(std::shared_ptr<MpvCore> core)
{
    std::shared_ptr<MpvCore> surplus;
    {
        std::lock_guard lock(pool().mutex);
        if (pool().closed)
            return false;
        auto &idle = pool().idle;
        if (idle.size() >= kMaxIdleCores) {
            surplus = std::move(idle.front().core);
            idle.erase(idle.begin());
        }
        idle.push_back({std::move(core), std::chrono::steady_clock::now()});
    }
    MpvCore::discard(std::move(surplus));
    postToUi(&expireIdleCores);
    return true;
}

std::shared_ptr<MpvCore> MpvCorePool::take()
{
    std::lock_guard lock(pool().mutex);
    auto &idle = pool().idle;
    if (idle.empty())
        return nullptr;
    // The most recent one: the others are on their way out.
    std::shared_ptr<MpvCore> core = std::move(idle.back().core);
    idle.pop_back();
    return core;
}

void MpvCorePool::prepare()
{
    {
        std::lock_guard lock(pool().mutex);
        if (pool().closed || pool().preparing || !pool().idle.empty() || MpvCore::liveCount() > 0)
            return;
        pool().preparing = true;
    }
    {
        // Counted with the stopping workers, so shutting down waits for this one too.
        std::lock_guard lock(workers().mutex);
        ++workers().pendingStops;
    }
    std::thread([] {
        std::shared_ptr<MpvCore> core;
        try {
            core = MpvCore::create(); // waits for the library when it is still loading
        } catch (const std::exception &) {
            // The engine that wanted it tries again on its own and reports why it cannot.
        }
        // Closed meanwhile (quitting): the core goes at once.
        if (core && !MpvCorePool::put(core))
            MpvCore::discard(std::move(core));
        core.reset();
        std::vector<std::function<void()>> callbacks;
        {
            std::lock_guard lock(pool().mutex);
            pool().preparing = false;
            callbacks = std::exchange(pool().whenPrepared, {});
        }
        for (const std::function<void()> &callback : callbacks)
            callback();
        {
            std::lock_guard lock(workers().mutex);
            --workers().pendingStops;
        }
        workers().changed.notify_all();
    }).detach();
}

void MpvCorePool::whenPrepared(std::function<void()> callback)
{
    {
        std::lock_guard lock(pool().mutex);
        if (pool().preparing) {
            pool().whenPrepared.push_back(std::move(callback));
            return;
        }
    }
    callback();
}

bool MpvCorePool::preparing()
{
    std::lock_guard lock(pool().mutex);
    return pool().preparing;
}

int MpvCorePool::size()
{
    std::lock_guard lock(pool().mutex);
    return static_cast<int>(pool().idle.size());
}

void MpvCorePool::discardAll()
{
    std::vector<IdleCore> idle;
    {
        std::lock_guard lock(pool().mutex);
        idle = std::exchange(pool().idle, {});
    }
    for (IdleCore &entry : idle)
        MpvCore::discard(std::move(entry.core));
}

void MpvCorePool::close()
{
    {
        std::lock_guard lock(pool().mutex);
        pool().closed = true;
    }
    discardAll();
}

} // namespace quillar
