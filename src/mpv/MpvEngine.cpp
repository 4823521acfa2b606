#include "mpv/MpvEngine.h"

#include "mpv/MpvCore.h"
#include "mpvload/MpvLibrary.h"
#include "platform/BenchLog.h"
#include "platform/Completion.h"
#include "platform/Timings.h"

#include <algorithm>
#include <clocale>
#include <mpv/client.h>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <type_traits>
#include <variant>

Q_LOGGING_CATEGORY(lcMpv, "quillar.playback.mpv", QtWarningMsg)

namespace quillar {

namespace {

// Reply ids of the property observers and the release's idle observation; each
// is used for one purpose only, so no event can be taken for another's.
enum Observed : std::uint64_t
{
    ObservePause = 1,
    ObserveHwdec,
    ObserveAid,
    ObserveSid,
    ObserveTimePos,
    ObserveDuration,
    ObserveEofReached,
    ObserveTrackList,
    ObserveSubText,
    ObserveVolume,
    ObserveMute,
    ObserveCacheState,
    ReleaseIdle = 101, // observed by the release worker only
};

// How long the release worker waits for the core to stop before the surface lets go anyway.
constexpr std::chrono::seconds kStopLimit{10};

// How far each engine that takes a core over moves the reply ids of its observations; command
// replies count up from 1000 in the whole process and never get that far.
constexpr std::uint64_t kObserveStride = std::uint64_t(1) << 32;

// The engines of this process that have not been released yet; UI thread only.
QList<MpvEngine *> &unreleasedEngines()
{
    static QList<MpvEngine *> engines;
    return engines;
}

QString errorText(int error)
{
    return QString::fromUtf8(mpv_error_string(error));
}

} // namespace

// One observed property: its reply id, name and format, where its value goes (a member, or a
// setter where a change does more), and how a change is announced.
struct MpvEngine::ObservedProperty
{
    using Setter = void (MpvEngine::*)(bool);
    using NodeSetter = void (MpvEngine::*)(const mpv_node *); // null for a change without value
    using Target = std::variant<QString MpvEngine::*, double MpvEngine::*, bool MpvEngine::*,
                                QList<PlayerTrack> MpvEngine::*, Setter, NodeSetter>;

    Observed id;
    const char *name;
    mpv_format format;
    Target target;
    void (*announce)(MpvEngine &); // after the member changed; setters announce themselves
    bool keepWhenUnset;            // a change without a value keeps the last one
};

const std::vector<MpvEngine::ObservedProperty> &MpvEngine::observedProperties()
{
    using E = MpvEngine;
    static const std::vector<ObservedProperty> table{
        {ObservePause, "pause", MPV_FORMAT_FLAG, &E::applyPauseNotification, nullptr, true},
        {ObserveHwdec, "hwdec", MPV_FORMAT_STRING, &E::m_hwdec,
         [](E &e) { Q_EMIT e.hwdecChanged(); }, false},
        {ObserveAid, "aid", MPV_FORMAT_STRING, &E::m_aid, [](E &e) { Q_EMIT e.tracksChanged(); },
         false},
        {ObserveSid, "sid", MPV_FORMAT_STRING, &E::m_sid, [](E &e) { Q_EMIT e.tracksChanged(); },
         false},
        {ObserveTimePos, "time-pos", MPV_FORMAT_DOUBLE, &E::m_position,
         [](E &e) { Q_EMIT e.positionChanged(e.m_position); }, false},
        {ObserveDuration, "duration", MPV_FORMAT_DOUBLE, &E::m_duration,
         [](E &e) { Q_EMIT e.durationChanged(); }, false},
        {ObserveEofReached, "eof-reached", MPV_FORMAT_FLAG, &E::setCompleted, nullptr, false},
        {ObserveTrackList, "track-list", MPV_FORMAT_NODE, &E::m_tracks,
         [](E &e) { Q_EMIT e.tracksChanged(); }, false},
        {ObserveSubText, "sub-text", MPV_FORMAT_STRING, &E::m_subText,
         [](E &e) { Q_EMIT e.subTextChanged(); }, false},
        {ObserveVolume, "volume", MPV_FORMAT_DOUBLE, &E::m_volume,
         [](E &e) { Q_EMIT e.volumeChanged(); }, true},
        {ObserveMute, "mute", MPV_FORMAT_FLAG, &E::m_muted, [](E &e) { Q_EMIT e.mutedChanged(); },
         true},
        {ObserveCacheState, "demuxer-cache-state", MPV_FORMAT_NODE, &E::applyCacheState, nullptr,
         false},
    };
    return table;
}

MpvEngine::MpvEngine(QObject *parent) : MpvEngine(Options{}, parent) {}

MpvEngine::MpvEngine(Options options, QObject *parent)
    : PlayerEngine(parent), m_options(options),
      m_core(options.reuseCore ? MpvCorePool::take() : nullptr)
{
    if (m_core)
        adoptCore();
    else
        m_core = MpvCore::create();
    m_core->setReusable(options.reuseCore);
    mpv_handle *h = m_core->handle();
    m_observeBase = m_core->observeBase();
    for (const ObservedProperty &p : observedProperties())
        mpv_observe_property(h, m_observeBase + p.id, p.name, p.format);
    mpv_set_wakeup_callback(h, &MpvEngine::onWakeup, this);
    unreleasedEngines().append(this);
}

void MpvEngine::adoptCore()
{
    mpv_handle *h = m_core->handle();
    // The previous engine's observations stop, and whatever was queued for it (its last
    // property changes, late replies, log lines of its file's end) is dropped unread; the new
    // observations get reply ids of their own, so nothing of the previous file is taken for
    // this engine's.
    for (const ObservedProperty &p : observedProperties())
        mpv_unobserve_property(h, m_core->observeBase() + p.id);
    while (mpv_wait_event(h, 0)->event_id != MPV_EVENT_NONE) {
    }
    m_core->setObserveBase(m_core->observeBase() + kObserveStride);
    // What an engine sets on its core goes back to how a new core starts; per-file options
    // (languages) ended with the previous file. These are queued before anything this engine
    // asks, and libmpv handles one client's requests in order.
    setAsync("pause", "yes");
    setAsync("aid", "auto");
    setAsync("sid", "auto");
    setAsync("mute", "no");
    setAsync("volume", "100");
    if (m_core->hasRenderContext()) {
        // The core already renders into a context that the video surface showing this engine
        // takes over: it loads without waiting for a new one.
        setAsync("hwdec", "auto");
        m_surfaceAttached = true;
        m_surfaceReady = true;
    } else {
        setAsync("vid", "no");
        setAsync("vo", "null");
    }
}

MpvEngine::~MpvEngine()
{
    if (!m_releaseDone)
        startRelease();
}

void MpvEngine::initialiseLibrary()
{
    if (!QCoreApplication::instance())
        throw PlayerEngineError(QCoreApplication::translate(
            "quillar::MpvEngine", "The player needs the application to exist first"));
    // Qt sets the locale from the environment; libmpv refuses to run unless numbers are "C".
    std::setlocale(LC_NUMERIC, "C");
    // libmpv and its media libraries (about two hundred shared libraries) are not loaded here:
    // nothing before the first player needs them, and loading them would delay the first
    // frame and hold their memory. MpvCore::create() loads and checks them.
}

void MpvEngine::preloadLibrary()
{
    mpvlib::preload();
}

bool MpvEngine::libraryLoading()
{
    mpvlib::preload();
    return !mpvlib::finished();
}

Completion<bool> MpvEngine::libraryReady()
{
    Completion<bool> ready;
    if (!libraryLoading()) {
        ready.complete(true);
        return ready;
    }
    mpvlib::whenFinished([ready] { postToUi([ready] { ready.complete(true); }); });
    return ready;
}

void MpvEngine::prepareCore()
{
    mpvlib::preload();
    MpvCorePool::prepare();
}

bool MpvEngine::coreLoading()
{
    prepareCore();
    return !mpvlib::finished() || MpvCorePool::preparing();
}

Completion<bool> MpvEngine::coreReady()
{
    Completion<bool> ready;
    if (!coreLoading()) {
        ready.complete(true);
        return ready;
    }
    // The core is made once the library has loaded; the pool says when it is.
    mpvlib::whenFinished([ready] {
        MpvCorePool::whenPrepared([ready] { postToUi([ready] { ready.complete(true); }); });
    });
    return ready;
}

PlayerEngineFactory MpvEngine::factory(Options options)
{
    return [options](QObject *parent) -> PlayerEngine * { return new MpvEngine(options, parent); };
}

int MpvEngine::liveCores()
{
    return MpvCore::liveCount();
}

bool MpvEngine::waitForReleases(int timeoutMs)
{
    return MpvCore::waitForDestroyed(timeoutMs);
}

int MpvEngine::idleCores()
{
    return MpvCorePool::size();
}

int MpvEngine::releaseAll()
{
    const QList<MpvEngine *> engines = unreleasedEngines();
    for (MpvEngine *engine : engines) {
        if (!engine->m_releaseDone)
            engine->startRelease();
    }
    return static_cast<int>(engines.size());
}

bool MpvEngine::shutDown(const std::function<void()> &closeUi, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    auto left = [deadline] {
        return std::max(
            std::chrono::milliseconds(0),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    releaseAll();
    MpvCorePool::close();
    // The video surfaces free their render contexts only once their cores have stopped.
    bool done = MpvCore::waitForStopped(left());
    if (closeUi)
        closeUi();
    done = MpvCore::waitForDestroyed(static_cast<int>(left().count())) && done;
    closeUiPosts();
    return done;
}

// ---- events ----

void MpvEngine::onWakeup(void *context)
{
    // Called on a libmpv thread; only posts. Cleared (under libmpv's lock) before the engine goes.
    auto *self = static_cast<MpvEngine *>(context);
    if (!self->m_drainPosted.exchange(true))
        QMetaObject::invokeMethod(self, &MpvEngine::drainEvents, Qt::QueuedConnection);
}

void MpvEngine::drainEvents()
{
    m_drainPosted.store(false);
    QPointer<MpvEngine> self(this);
    while (self && m_core && !m_released) {
        const mpv_event *event = mpv_wait_event(m_core->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

// Each case reads everything it needs from the event before emitting: a slot may release the
// engine, after which the event belongs to another thread.
void MpvEngine::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<const mpv_event_log_message *>(event.data);
        const std::optional<QString> text =
            mpvReportedError(msg->prefix, msg->level, QByteArrayView(msg->text));
        if (text)
            Q_EMIT errorOccurred(*text);
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        handleReply(event.reply_userdata, event.error);
        break;
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<const mpv_event_start_file *>(event.data);
        if (m_openDone && m_openEntry < 0)
            m_openEntry = start->playlist_entry_id;
        break;
    }
    case MPV_EVENT_SEEK:
        // The core has dropped what it had decoded and seeks (for the benchmarks: the video
        // item writes the first picture after it).
        bench::mark("seek begun");
        break;
    case MPV_EVENT_FILE_LOADED: {
        bench::mark("file loaded");
        m_core->setSourceLoaded(true);
        m_loaded = true;
        updatePlaying();
        if (m_openDone) {
            auto done = std::move(m_openDone);
            m_openDone.reset();
            done->complete({});
        }
        Q_EMIT fileLoaded();
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        const bool ours = m_openDone && end->playlist_entry_id == m_openEntry;
        const int reason = end->reason;
        const int error = end->error;
        if (!ours) {
            // The end of an earlier file (replaced by the open in progress), or of the loaded one.
            if (m_openDone)
                break;
            m_loaded = false;
            updatePlaying();
            break;
        }
        auto done = std::move(m_openDone);
        m_openDone.reset();
        m_loaded = false;
        updatePlaying();
        done->complete({error < 0 ? error : MPV_ERROR_LOADING_FAILED,
                        reason == MPV_END_FILE_REASON_ERROR
                            ? QCoreApplication::translate("quillar::MpvEngine",
                                                          "The source could not be loaded: %1")
                                  .arg(errorText(error))
                            : QCoreApplication::translate("quillar::MpvEngine",
                                                          "Loading the source was stopped")});
        break;
    }
    default:
        break;
    }
}

namespace {

// The value of a property change as the member type keeps it; `has` is false for a change
// without a value.
template<typename T> T propertyValue(const mpv_event_property &p, bool has)
{
    if constexpr (std::is_same_v<T, QString>) {
        return has ? QString::fromUtf8(*static_cast<char **>(p.data)) : QString();
    } else if constexpr (std::is_same_v<T, double>) {
        return has ? *static_cast<double *>(p.data) : 0.0;
    } else if constexpr (std::is_same_v<T, bool>) {
        return has && *static_cast<int *>(p.data) != 0;
    } else {
        static_assert(std::is_same_v<T, QList<PlayerTrack>>);
        return has && p.format == MPV_FORMAT_NODE
                   ? parseMpvTrackList(*static_cast<mpv_node *>(p.data))
                   : QList<PlayerTrack>();
    }
}

} // namespace

void MpvEngine::handlePropertyChange(const mpv_event &event)
{
    const auto *p = static_cast<const mpv_event_property *>(event.data);
    const bool has = p->format != MPV_FORMAT_NONE && p->data;
    for (const ObservedProperty &row : observedProperties()) {
        if (m_observeBase + row.id != event.reply_userdata)
            continue;
        if (!has && row.keepWhenUnset)
            return;
        const bool changed = std::visit(
            [&](auto target) {
                if constexpr (std::is_same_v<decltype(target), ObservedProperty::Setter>) {
                    (this->*target)(propertyValue<bool>(*p, has));
                    return false;
                } else if constexpr (std::is_same_v<decltype(target),
                                                    ObservedProperty::NodeSetter>) {
                    const bool node = has && p->format == MPV_FORMAT_NODE;
                    (this->*target)(node ? static_cast<const mpv_node *>(p->data) : nullptr);
                    return false;
                } else {
                    using Value = std::remove_reference_t<decltype(this->*target)>;
                    Value value = propertyValue<Value>(*p, has);
                    if (value == this->*target)
                        return false;
                    this->*target = std::move(value);
                    return true;
                }
            },
            row.target);
        if (changed && row.announce)
            row.announce(*this);
        return;
    }
}

void MpvEngine::applyCacheState(const mpv_node *state)
{
    const double end = state != nullptr ? mpvCacheEnd(*state) : 0.0;
    if (end != m_cacheEnd) {
        m_cacheEnd = end;
        Q_EMIT cacheEndChanged();
    }
}

// Pause notifications may describe an earlier state until libmpv has answered every pause
// request; they are applied only then.
void MpvEngine::applyPauseNotification(bool paused)
{
    if (m_pauseRequests == 0)
        setPaused(paused);
}

void MpvEngine::handleReply(std::uint64_t id, int error)
{
    auto it = m_replies.find(id);
    if (it == m_replies.end())
        return;
    ReplyHandler handler = std::move(it->second);
    m_replies.erase(it);
    if (handler)
        handler(MpvResult{error, error < 0 ? errorText(error) : QString()});
}

// ---- requests ----

std::uint64_t MpvEngine::registerReply(ReplyHandler onReply)
{
    // Unique in the process, so a late reply to an engine that had the core before this one
    // is never taken for one of this engine's.
    static std::uint64_t next = 1000;
    const std::uint64_t id = next++;
    m_replies.emplace(id, std::move(onReply));
    return id;
}

void MpvEngine::failReply(std::uint64_t id, int error)
{
    handleReply(id, error);
}

void MpvEngine::setAsync(const char *name, const QByteArray &value, ReplyHandler onReply)
{
    if (!m_core) {
        if (onReply)
            onReply(MpvResult{
                MPV_ERROR_UNINITIALIZED,
                QCoreApplication::translate("quillar::MpvEngine", "The player was released")});
        return;
    }
    const std::uint64_t id = registerReply(std::move(onReply));
    const char *data = value.constData();
    const int r = mpv_set_property_async(m_core->handle(), id, name, MPV_FORMAT_STRING, &data);
    if (r < 0)
        failReply(id, r);
}

void MpvEngine::setFlagAsync(const char *name, bool value, ReplyHandler onReply)
{
    if (!m_core)
        return;
    int flag = value ? 1 : 0;
    const std::uint64_t id = registerReply(std::move(onReply));
    const int r = mpv_set_property_async(m_core->handle(), id, name, MPV_FORMAT_FLAG, &flag);
    if (r < 0)
        failReply(id, r);
}

void MpvEngine::commandAsync(const QList<QByteArray> &args, ReplyHandler onReply)
{
    if (!m_core) {
        if (onReply)
            onReply(MpvResult{
                MPV_ERROR_UNINITIALIZED,
                QCoreApplication::translate("quillar::MpvEngine", "The player was released")});
        return;
    }
    std::vector<const char *> argv;
    argv.reserve(static_cast<size_t>(args.size()) + 1);
    for (const QByteArray &a : args)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    const std::uint64_t id = registerReply(std::move(onReply));
    const int r = mpv_command_async(m_core->handle(), id, argv.data());
    if (r < 0)
        failReply(id, r);
}

void MpvEngine::commandNamedAsync(const QList<QPair<QByteArray, QByteArray>> &args,
                                  ReplyHandler onReply)
{
    if (!m_core) {
        if (onReply)
            onReply(MpvResult{
                MPV_ERROR_UNINITIALIZED,
                QCoreApplication::translate("quillar::MpvEngine", "The player was released")});
        return;
    }
    // libmpv copies the node during the call, so it may point into these locals.
    std::vector<mpv_node> values(static_cast<size_t>(args.size()));
    std::vector<char *> keys(static_cast<size_t>(args.size()));
    for (qsizetype i = 0; i < args.size(); ++i) {
        const auto index = static_cast<size_t>(i);
        keys[index] = const_cast<char *>(args.at(i).first.constData());
        values[index].format = MPV_FORMAT_STRING;
        values[index].u.string = const_cast<char *>(args.at(i).second.constData());
    }
    mpv_node_list list{static_cast<int>(args.size()), values.data(), keys.data()};
    mpv_node map;
    map.format = MPV_FORMAT_NODE_MAP;
    map.u.list = &list;
    const std::uint64_t id = registerReply(std::move(onReply));
    const int r = mpv_command_node_async(m_core->handle(), id, &map);
    if (r < 0)
        failReply(id, r);
}

QByteArray MpvEngine::loadOptions(const PreferredLanguages &languages, double start)
{
    // A language tag: letters, digits and hyphens. Anything else could end the option value
    // early (a comma starts the next option) and is not a language anyway.
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z0-9-]{1,35}$"));
    QList<QByteArray> options;
    if (tag.match(languages.audio).hasMatch())
        options << "alang=" + languages.audio.toLatin1();
    if (tag.match(languages.subtitle).hasMatch())
        options << "slang=" + languages.subtitle.toLatin1();
    if (start > 0)
        options << "start=" + formatSeekTarget(start).toLatin1();
    return options.join(',');
}

QByteArray MpvEngine::mpvUrl(const QUrl &url)
{
    if (url.isLocalFile())
        return QFile::encodeName(url.toLocalFile());
    return url.toString(QUrl::FullyEncoded).toUtf8();
}

// ---- the engine interface ----

QCoro::Task<> MpvEngine::open(QUrl url)
{
    if (!m_core)
        throw PlayerEngineError(
            QCoreApplication::translate("quillar::MpvEngine", "The player was released"));
    QPointer<MpvEngine> self(this);

    if (m_options.videoSurface && !m_surfaceReady) {
        // Nothing loads before the picture has somewhere to go; without a surface within the
        // open limit the open fails instead of waiting for ever. Not qCoro(this, &surfaceReady,
        // limit): that wait would never end if the engine were deleted, while a release fails
        // this one.
        auto surface = std::make_shared<Completion<MpvResult>>();
        m_surfaceWaiters.push_back(surface);
        QTimer::singleShot(timings().engineOpenTimeout, this, [surface] {
            surface->complete(
                {MPV_ERROR_GENERIC,
                 QCoreApplication::translate("quillar::MpvEngine",
                                             "No video surface showed the player in time")});
        });
        const MpvResult r = co_await surface->wait();
        if (!r.ok())
            throw PlayerEngineError(r.message);
        if (!self || !self->m_core)
            throw PlayerEngineError(
                QCoreApplication::translate("quillar::MpvEngine", "The player was released"));
    }

    if (m_openDone) {
        auto previous = std::move(m_openDone);
        m_openDone.reset();
        previous->complete(
            {MPV_ERROR_GENERIC,
             QCoreApplication::translate("quillar::MpvEngine", "Replaced by another source")});
        if (!self || !self->m_core)
            throw PlayerEngineError(
                QCoreApplication::translate("quillar::MpvEngine", "The player was released"));
    }
    auto done = std::make_shared<Completion<MpvResult>>();
    m_openDone = done;
    m_openEntry = -1;
    setCompleted(false);

    auto onLoadReply = [done](const MpvResult &r) {
        if (!r.ok()) {
            done->complete({r.error, QCoreApplication::translate(
                                         "quillar::MpvEngine", "The source could not be loaded: %1")
                                         .arg(r.message)});
        }
    };
    const QByteArray options = loadOptions(preferredLanguages(), startPosition());
    if (options.isEmpty()) {
        commandAsync({"loadfile", mpvUrl(url), "replace"}, onLoadReply);
    } else {
        // Per-file options: they hold for this source only, like the rest of its settings.
        commandNamedAsync({{"name", "loadfile"},
                           {"url", mpvUrl(url)},
                           {"flags", "replace"},
                           {"options", options}},
                          onLoadReply);
    }
    const MpvResult result = co_await done->wait();
    if (!result.ok())
        throw PlayerEngineError(result.message);
    if (!self || !self->m_core)
        throw PlayerEngineError(
            QCoreApplication::translate("quillar::MpvEngine", "The player was released"));
    play();
}

QCoro::Task<> MpvEngine::setSoftwareDecoding()
{
    m_softwareDecoding = true;
    auto done = std::make_shared<Completion<MpvResult>>();
    setAsync("hwdec", "no", [done](const MpvResult &r) { done->complete(r); });
    const MpvResult result = co_await done->wait();
    if (!result.ok()) {
        throw PlayerEngineError(QCoreApplication::translate(
                                    "quillar::MpvEngine", "Software decoding could not be set: %1")
                                    .arg(result.message));
    }
}

// Pause changes are applied to the cached state at once. Until libmpv has answered every pause
// request, its pause notifications may describe an earlier state and are not applied.
MpvEngine::ReplyHandler MpvEngine::pauseRequest()
{
    ++m_pauseRequests;
    QPointer<MpvEngine> self(this);
    return [self](const MpvResult &) {
        if (self)
            --self->m_pauseRequests;
    };
}

void MpvEngine::pause()
{
    if (!m_core)
        return;
    setFlagAsync("pause", true, pauseRequest());
    setPaused(true);
}

void MpvEngine::play()
{
    if (!m_core)
        return;
    setFlagAsync("pause", false, pauseRequest());
    setPaused(false);
}

void MpvEngine::togglePause()
{
    if (!m_core)
        return;
    if (m_completed)
        seek(0);
    commandAsync({"cycle", "pause"}, pauseRequest());
    setPaused(!m_paused);
}

void MpvEngine::seek(double seconds)
{
    if (!m_core)
        return;
    // libmpv reads a negative absolute target as counted from the end; before the start means
    // the start here.
    const double target = std::max(0.0, seconds);
    bench::mark("seek asked");
    commandAsync({"seek", formatSeekTarget(target).toLatin1(), "absolute"});
    setCompleted(false);
}

void MpvEngine::setAudioTrack(QString id)
{
    setAsync("aid", id.toUtf8());
}

void MpvEngine::setSubtitleTrack(QString id)
{
    setAsync("sid", id.toUtf8());
}

void MpvEngine::addSubtitle(QUrl url)
{
    // "cached": a file loaded before (the same address) is selected again, not loaded twice.
    commandAsync({"sub-add", mpvUrl(url), "cached", "external", "auto"});
}

void MpvEngine::setVolume(double volume)
{
    if (!m_core)
        return;
    double v = std::clamp(volume, 0.0, 100.0);
    const std::uint64_t id = registerReply({});
    const int r = mpv_set_property_async(m_core->handle(), id, "volume", MPV_FORMAT_DOUBLE, &v);
    if (r < 0)
        failReply(id, r);
}

void MpvEngine::setMuted(bool muted)
{
    setFlagAsync("mute", muted);
}

// ---- state ----

void MpvEngine::setPaused(bool paused)
{
    m_paused = paused;
    updatePlaying();
}

void MpvEngine::setCompleted(bool value)
{
    if (value == m_completed)
        return;
    m_completed = value;
    updatePlaying();
    QPointer<MpvEngine> self(this);
    Q_EMIT completedChanged();
    if (self && value)
        Q_EMIT completed();
}

void MpvEngine::updatePlaying()
{
    const bool playing = m_core && m_loaded && !m_paused && !m_completed;
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
}

// ---- video surface ----

void MpvEngine::attachSurface()
{
    if (!m_core || m_surfaceAttached)
        return;
    m_surfaceAttached = true;
    setAsync("vo", "libmpv");
    setAsync("vid", "auto");
    QPointer<MpvEngine> self(this);
    // Software decoding asked for before the surface came keeps its "no".
    setAsync("hwdec", m_softwareDecoding ? "no" : "auto", [self](const MpvResult &r) {
        if (!r.ok())
            qCWarning(lcMpv) << "video surface settings were refused:" << r.message;
        if (!self || self->m_surfaceReady)
            return;
        self->m_surfaceReady = true;
        bench::mark("surface ready");
        const auto waiting = std::exchange(self->m_surfaceWaiters, {});
        Q_EMIT self->surfaceReady();
        for (const auto &waiter : waiting)
            waiter->complete({});
    });
}

// ---- release ----

void MpvEngine::failWaiters(const QString &reason)
{
    // Replies never arrive once the engine stops draining events: fail whoever waits on them.
    auto replies = std::move(m_replies);
    m_replies.clear();
    for (auto &[id, handler] : replies) {
        if (handler)
            handler(MpvResult{MPV_ERROR_UNINITIALIZED, reason});
    }
    if (auto open = std::move(m_openDone)) {
        m_openDone.reset();
        open->complete({MPV_ERROR_UNINITIALIZED, reason});
    }
    for (const auto &waiter : std::exchange(m_surfaceWaiters, {}))
        waiter->complete({MPV_ERROR_UNINITIALIZED, reason});
}

void MpvEngine::startRelease()
{
    m_releaseDone = std::make_shared<Completion<MpvResult>>();
    m_released = true;
    unreleasedEngines().removeAll(this);
    std::shared_ptr<MpvCore> core = std::move(m_core);
    m_core.reset();
    if (!core) {
        m_releaseDone->complete({});
        return;
    }
    // From here on no libmpv call is made on the UI thread for this core.
    mpv_set_wakeup_callback(core->handle(), nullptr, nullptr);
    auto done = [done = m_releaseDone] { postToUi([done] { done->complete({}); }); };
    core->setDestroyedCallback(done);
    if (m_options.reuseCore && timings().idleCoreKept > std::chrono::milliseconds(0)) {
        // Stopped on a worker, then kept for the next engine; the release is done once the
        // core has stopped (or, when it is not kept, once it is destroyed).
        MpvCore::stopForReuse(std::move(core), ReleaseIdle, kStopLimit, done);
    } else {
        core->beginRelease();
        // Stop on a worker and wait there until the core is idle (the video output is gone
        // then), and only afterwards let the surface free its render context; the last owner
        // of the core destroys it on another worker.
        MpvCore::stopInBackground(std::move(core), ReleaseIdle, kStopLimit);
    }

    failWaiters(QCoreApplication::translate("quillar::MpvEngine", "The player was released"));
    m_loaded = false;
    updatePlaying();
}

QCoro::Task<> MpvEngine::release()
{
    if (!m_releaseDone)
        startRelease();
    auto done = m_releaseDone;
    co_await done->wait();
}

// ---- diagnostics ----

QByteArray MpvEngine::propertyString(const char *name) const
{
    if (!m_core)
        return {};
    char *value = mpv_get_property_string(m_core->handle(), name);
    if (!value)
        return {};
    QByteArray out(value);
    mpv_free(value);
    return out;
}

bool MpvEngine::setPropertyString(const char *name, const QByteArray &value)
{
    return m_core && mpv_set_property_string(m_core->handle(), name, value.constData()) >= 0;
}

} // namespace quillar
