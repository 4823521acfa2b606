#pragma once

#include "playback/PlayerEngine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <QPointer>
#include <unordered_map>
#include <vector>

struct mpv_event;
struct mpv_node;

namespace quillar {

template<typename T> class Completion;
class MpvCore;
struct MpvResult;

struct MpvEngineOptions
{
    // open() waits for a video surface (an MpvVideoItem showing this engine) to attach before
    // loading, so the first frame already has somewhere to go; at most the open limit of the
    // app's timings, then the open fails.
    bool videoSurface = true;
    // On release the stopped core waits a little (MpvCorePool) for the next engine with this
    // option, which takes it over together with its video surface's render context instead of
    // creating a new core. Every engine still starts from the same state: the properties it
    // sets are reset, and nothing observed or queued for the previous engine reaches it.
    bool reuseCore = false;
};

// The player engine on libmpv: one libmpv core per engine (per opened source) at a time; a core
// may serve several engines one after the other (Options::reuseCore).
//
// The core's wakeup callback only posts to the UI event loop, where the events are drained and
// turned into the cached values and signals of PlayerEngine. Commands are sent asynchronously;
// their replies arrive as events. Video output goes through an MpvVideoItem bound to the engine:
// until one attaches, the core runs without video ("vid" no, "vo" null).
class MpvEngine : public PlayerEngine
{
    Q_OBJECT

public:
    using Options = MpvEngineOptions;

    // Throws PlayerEngineError when libmpv cannot create the core.
    explicit MpvEngine(QObject *parent = nullptr);
    MpvEngine(Options options, QObject *parent);
    ~MpvEngine() override;

    // Prepares the process for libmpv: sets LC_NUMERIC to "C" (call after the QGuiApplication is
    // constructed, which resets the locale). The library itself is loaded when the first core is
    // created (or ahead of it, by preloadLibrary()); that creation throws PlayerEngineError with
    // a readable message when libmpv cannot be loaded or is too old.
    static void initialiseLibrary();
    // Starts loading libmpv in the background, for a player about to open. Returns at once.
    static void preloadLibrary();
    // Starts loading libmpv in the background unless that has started; true while the load
    // has not ended. Whoever creates an engine on the UI thread waits until this is false, so
    // the creation does not block the thread for the whole load.
    static bool libraryLoading();
    // Starts loading libmpv as libraryLoading() does; completes (true) on the UI thread once
    // the load has ended, at once when it has. Waiting for it keeps the UI thread free.
    static Completion<bool> libraryReady();
    // As preloadLibrary(), and then makes a core in the background for the next engine that
    // reuses cores (Options::reuseCore), unless one waits or is alive already.
    static void prepareCore();
    // Starts prepareCore() unless that has started; true while the library or the core is
    // still being made. An engine that reuses cores, made once this is false, takes the
    // prepared core instead of creating one on the UI thread.
    static bool coreLoading();
    // Starts what coreLoading() starts; completes (true) on the UI thread once coreLoading()
    // is false, at once when it is.
    static Completion<bool> coreReady();
    // Engines with a video surface, for the player screen.
    static PlayerEngineFactory factory(Options options = {});
    // libmpv cores alive in this process (released ones count until destroyed).
    static int liveCores();
    // At shutdown: waits at most timeoutMs for released cores to finish tearing down. Idle
    // cores kept for reuse are not being torn down: see idleCores().
    static bool waitForReleases(int timeoutMs);
    // Stopped cores kept for the next engine (they count in liveCores()).
    static int idleCores();
    // Starts the release of every engine not released yet; returns how many there were.
    static int releaseAll();
    // Quitting: releases every engine, waits for them to stop, calls closeUi (which destroys the
    // windows, so the video surfaces free their render contexts), then waits for every core to
    // be destroyed; all within `limit`. Afterwards no worker posts to the application any more.
    // Call it before the application object goes away. False when the limit ran out.
    static bool shutDown(const std::function<void()> &closeUi, std::chrono::milliseconds limit);

    QCoro::Task<> open(QUrl url) override;
    QCoro::Task<> setSoftwareDecoding() override;
    void pause() override;
    void play() override;
    void togglePause() override;
    void seek(double seconds) override;
    void setAudioTrack(QString id) override;
    void setSubtitleTrack(QString id) override;
    void addSubtitle(QUrl url) override;
    void setVolume(double volume) override;
    void setMuted(bool muted) override;

    QString audioId() const override { return m_aid; }
    QString subtitleId() const override { return m_sid; }
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool isCompleted() const override { return m_completed; }
    QList<PlayerTrack> trackList() const override { return m_tracks; }
    QString subText() const override { return m_subText; }
    QString hwdec() const override { return m_hwdec; }
    double volume() const override { return m_volume; }
    bool isMuted() const override { return m_muted; }
    double cacheEnd() const override { return m_cacheEnd; }

    QCoro::Task<> release() override;
    bool isReleased() const { return m_released; }

    // --- for the video surface (MpvVideoItem) ---
    // The core, shared with the surface's render context; null once released.
    std::shared_ptr<MpvCore> core() const { return m_core; }
    // Called on the UI thread once a render context exists for core(): switches the core to
    // render into it ("vo" libmpv, "vid" auto, "hwdec" auto unless software decoding was asked).
    void attachSurface();
    bool isSurfaceReady() const { return m_surfaceReady; }

    // Reads a property or option as text, waiting for the core. Diagnostics and tests only.
    QByteArray propertyString(const char *name) const;
    // Sets an option or property and waits for the core. Tests only (e.g. "ao" "null" on a
    // machine without sound).
    bool setPropertyString(const char *name, const QByteArray &value);

Q_SIGNALS:
    void surfaceReady();

private:
    using ReplyHandler = std::function<void(const MpvResult &)>;
    struct ObservedProperty;
    // The properties every engine observes; handlePropertyChange() applies them row by row.
    static const std::vector<ObservedProperty> &observedProperties();

    static void onWakeup(void *context);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handlePropertyChange(const mpv_event &event);
    void handleReply(std::uint64_t id, int error);
    // Takes over a core another engine has released: forgets its observations and queued
    // events, and resets what an engine sets.
    void adoptCore();
    void setAsync(const char *name, const QByteArray &value, ReplyHandler onReply = {});
    void setFlagAsync(const char *name, bool value, ReplyHandler onReply = {});
    ReplyHandler pauseRequest();
    void commandAsync(const QList<QByteArray> &args, ReplyHandler onReply = {});
    // A command with named arguments, which keeps its meaning across libmpv versions that
    // insert positional arguments (loadfile gained an index before its options).
    void commandNamedAsync(const QList<QPair<QByteArray, QByteArray>> &args,
                           ReplyHandler onReply = {});
    std::uint64_t registerReply(ReplyHandler onReply);
    void failReply(std::uint64_t id, int error);
    void failWaiters(const QString &reason);
    void startRelease();
    void setPaused(bool paused);
    void applyPauseNotification(bool paused);
    void applyCacheState(const mpv_node *state);
    void setCompleted(bool value);
    void updatePlaying();
    static QByteArray mpvUrl(const QUrl &url);
    // The per-file options of loadfile for the preferred languages and the start position
    // ("alang=eng,slang=fre,start=754.0000"); codes that are not plain language tags are left
    // out, and so is a start at 0.
    static QByteArray loadOptions(const PreferredLanguages &languages, double start);

    Options m_options;
    std::shared_ptr<MpvCore> m_core;
    std::atomic<bool> m_drainPosted{false};
    std::uint64_t m_observeBase = 0; // reply id of this engine's observations: base + Observed
    std::unordered_map<std::uint64_t, ReplyHandler> m_replies;

    std::shared_ptr<Completion<MpvResult>> m_openDone;
    std::int64_t m_openEntry = -1; // playlist entry of the pending open, once started
    // Opens waiting for a video surface to attach.
    std::vector<std::shared_ptr<Completion<MpvResult>>> m_surfaceWaiters;
    std::shared_ptr<Completion<MpvResult>> m_releaseDone;

    bool m_released = false;
    bool m_surfaceAttached = false;
    bool m_surfaceReady = false;
    bool m_softwareDecoding = false;
    bool m_loaded = false;
    bool m_paused = true;
    int m_pauseRequests = 0; // pause requests libmpv has not answered yet
    bool m_completed = false;
    bool m_playing = false;
    double m_position = 0;
    double m_duration = 0;
    double m_volume = 100;
    double m_cacheEnd = 0;
    bool m_muted = false;
    QString m_aid;
    QString m_sid;
    QString m_hwdec;
    QString m_subText;
    QList<PlayerTrack> m_tracks;
};

} // namespace quillar
