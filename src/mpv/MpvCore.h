#pragma once

// The owner of one libmpv core and the cores' reuse: the workers that stop and destroy cores
// without the UI thread waiting, and the pool of stopped cores kept for the next engine.

#include "mpv/MpvClient.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

struct mpv_handle;
struct mpv_node;

namespace quillar {

// Runs fn on the UI thread (the application's thread) from any thread. Does nothing once
// closeUiPosts() has been called, so a late worker never touches a departing application.
void postToUi(std::function<void()> fn);
void closeUiPosts();

// Owns one libmpv core. Whoever drops the last reference (the engine, or the video surface
// once its render context is freed) never waits: mpv_terminate_destroy runs on a worker
// thread, and the destroyed callback is called there afterwards.
class MpvCore
{
public:
    // Creates and initialises a handle with mpvCreationOptions(); throws PlayerEngineError.
    static std::shared_ptr<MpvCore> create();

    // Stops playback on a worker thread and waits there, at most `limit`, until the core is idle
    // (its video output is gone); only then asks the video surface to free its render context.
    // `idleReplyId` is the reply id the idle observation uses; it must be unused on this core.
    static void stopInBackground(std::shared_ptr<MpvCore> core, std::uint64_t idleReplyId,
                                 std::chrono::milliseconds limit);
    // Waits on the calling thread, at most `limit`, until the observation with `idleReplyId`
    // reports "idle-active" true or the core shuts down; other events are consumed and do not
    // end the wait. True when the core went idle. Call it only where no one else drains h.
    static bool waitForIdle(mpv_handle *h, std::uint64_t idleReplyId,
                            std::chrono::milliseconds limit);
    ~MpvCore();
    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;

    mpv_handle *handle() const { return m_handle; }

    // Called on the worker thread once the core is destroyed.
    void setDestroyedCallback(std::function<void()> callback) { m_destroyed = std::move(callback); }

    // Set once the engine lets go of the core: the video surface must free its render
    // context at its next opportunity. Safe from any thread.
    void requestSurfaceRelease();
    bool isSurfaceReleaseRequested() const { return m_surfaceReleaseRequested.load(); }
    // Called (on any thread) when requestSurfaceRelease() happens; the video surface uses it to
    // schedule a scene-graph sync. Must only post, never call libmpv.
    void setSurfaceReleaseNotifier(std::function<void()> notify);

    // Whether a video surface holds a render context for this core; kept by the surface.
    bool hasRenderContext() const { return m_hasRenderContext.load(); }
    void setHasRenderContext(bool has) { m_hasRenderContext.store(has); }

    // Whether the core has loaded a source since it was made or stopped for another engine: until
    // then its video surface shows nothing of what libmpv draws, and the benchmarks count no
    // picture of it. Set by its engine; any thread.
    bool hasLoadedSource() const { return m_sourceLoaded.load(); }
    void setSourceLoaded(bool loaded) { m_sourceLoaded.store(loaded); }

    // Marks the start of the core's teardown, so waitForDestroyed() covers it from now on.
    void beginRelease();

    // --- serving one engine after another (see MpvCorePool) ---
    // A reusable core goes back to the pool when its engine is released, and a video surface
    // keeps its render context for the next engine instead of freeing it. Set by the engine.
    void setReusable(bool reusable) { m_reusable.store(reusable); }
    bool isReusable() const { return m_reusable.load(); }
    // The reply ids of the current engine's property observations start here; each engine that
    // takes the core over moves it on, so observations of the one before cannot be taken for
    // its own. UI thread only.
    std::uint64_t observeBase() const { return m_observeBase; }
    void setObserveBase(std::uint64_t base) { m_observeBase = base; }
    // Stops playback on a worker thread and waits there, at most `limit`, until the core is
    // idle; then hands it to MpvCorePool and calls `stopped` on that thread, or, when the pool
    // does not take it, lets it go as stopInBackground() does.
    static void stopForReuse(std::shared_ptr<MpvCore> core, std::uint64_t idleReplyId,
                             std::chrono::milliseconds limit, std::function<void()> stopped);
    // Lets go of a core nobody will use again: the video surface frees its render context,
    // then the last owner destroys the core. Any thread; at most once per core.
    static void discard(std::shared_ptr<MpvCore> core);

    // Cores created and not yet destroyed, in this process.
    static int liveCount();
    // Blocks until every stop started by stopInBackground() has finished, at most `limit`.
    static bool waitForStopped(std::chrono::milliseconds limit);
    // Blocks until every core handed to a worker is destroyed, at most timeoutMs; for shutdown.
    static bool waitForDestroyed(int timeoutMs);

private:
    explicit MpvCore(mpv_handle *handle) : m_handle(handle) {}

    mpv_handle *m_handle = nullptr;
    std::function<void()> m_destroyed;
    bool m_releasing = false;
    std::atomic<bool> m_surfaceReleaseRequested{false};
    std::atomic<bool> m_hasRenderContext{false};
    std::atomic<bool> m_reusable{false};
    std::atomic<bool> m_sourceLoaded{false};
    std::uint64_t m_observeBase = 0;
    std::mutex m_notifyMutex;
    std::function<void()> m_surfaceReleaseNotifier;
};

// Stopped cores of released engines, each kept for a short while (Timings::idleCoreKept) for
// the next engine that asks: that engine skips creating and initialising a core, and its video
// surface takes over the render context the core already has. At most one core waits; an
// older or a surplus one is discarded. Taking happens on the UI thread; cores arrive from the
// release workers.
class MpvCorePool
{
public:
    // A stopped, idle core; false (and nothing kept) when the pool is closed. Any thread.
    static bool put(std::shared_ptr<MpvCore> core);
    // The waiting core, or null. UI thread.
    static std::shared_ptr<MpvCore> take();
    // Makes a core on a worker thread and keeps it waiting, for a player about to open: unless
    // a core waits or is being made, another is alive (a player, or one on its way out), or the
    // pool is closed. Creating a core takes a noticeable time (its thread, its options), which
    // the UI thread then does not wait for. Returns at once; any thread.
    static void prepare();
    // True while prepare()'s core is being made.
    static bool preparing();
    // Calls `callback` once prepare()'s core is made (or could not be): at once on this thread
    // when none is being made, else on the worker that makes it (it must only post).
    static void whenPrepared(std::function<void()> callback);
    // Cores waiting now.
    static int size();
    // Discards every waiting core. UI thread.
    static void discardAll();
    // Quitting: discards every waiting core and keeps no other from now on.
    static void close();
};

} // namespace quillar
