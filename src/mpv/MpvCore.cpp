#include "mpv/MpvCore.h"

#include "mpv/MpvOptions.h"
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
