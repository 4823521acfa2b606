#pragma once

// The render contexts that reusable cores keep between engines (see MpvCorePool): parked by the
// video item's node when its engine lets go of a reusable core, taken up again by the node of
// the engine that takes the core over.

#include "mpv/MpvCore.h"

#include <memory>
#include <mpv/render.h>
#include <mutex>
#include <QQuickWindow>
#include <vector>

namespace quillar {

// Render contexts of reusable cores that no item of one window draws now, kept for the engine
// that takes the core over next (MpvCorePool): its item's node takes the context up again
// instead of creating one. A context belongs to its window's OpenGL context, so each window
// keeps its own. Used on the render thread (the window's scene graph signals and its nodes);
// a core that is discarded meanwhile has its context freed before the next frame.
struct MpvParkedContexts
{
    struct Parked
    {
        std::shared_ptr<MpvCore> core;
        mpv_render_context *context = nullptr;
    };

    std::mutex mutex;
    std::vector<Parked> parked;
    bool open = true;               // false while the window has no scene graph
    QQuickWindow *window = nullptr; // for frame requests; cleared when the window goes

    // Keeps `context` of `core`; false when the window's scene graph is gone (free it then).
    bool park(const std::shared_ptr<MpvCore> &core, mpv_render_context *context)
    {
        {
            std::lock_guard lock(mutex);
            if (!open)
                return false;
            parked.push_back({core, context});
        }
        // Its engine let go of it: once the core is discarded, a frame frees the context.
        std::weak_ptr<MpvParkedContexts> weak = self;
        core->setSurfaceReleaseNotifier([weak] {
            if (auto contexts = weak.lock())
                contexts->requestFrame();
        });
        return true;
    }

    // The kept context of `core`, now the caller's; null when there is none.
    mpv_render_context *take(const std::shared_ptr<MpvCore> &core)
    {
        std::lock_guard lock(mutex);
        for (auto it = parked.begin(); it != parked.end(); ++it) {
            if (it->core == core) {
                mpv_render_context *context = it->context;
                parked.erase(it);
                return context;
            }
        }
        return nullptr;
    }

    // GL context current: frees the contexts of discarded cores (or all of them).
    void free(bool all)
    {
        std::vector<Parked> done;
        {
            std::lock_guard lock(mutex);
            for (auto it = parked.begin(); it != parked.end();) {
                if (all || it->core->isSurfaceReleaseRequested()) {
                    done.push_back(std::move(*it));
                    it = parked.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (Parked &p : done) {
            mpv_render_context_free(p.context);
            p.core->setHasRenderContext(false);
            p.core.reset(); // may hand the core to a worker for destruction
        }
    }

    void requestFrame()
    {
        std::lock_guard lock(mutex);
        if (window)
            QMetaObject::invokeMethod(window, &QQuickWindow::update, Qt::QueuedConnection);
    }

    std::weak_ptr<MpvParkedContexts> self;
};

// The parked contexts of `window`, made the first time a video item is shown in it and kept
// with the window. GUI thread.
std::shared_ptr<MpvParkedContexts> parkedContextsOf(QQuickWindow *window);

} // namespace quillar
