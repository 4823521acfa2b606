#include "mpv/MpvVideoItem.h"

#include "mpv/MpvCore.h"
#include "mpv/MpvEngine.h"
#include "mpv/MpvParkedContexts.h"
#include "mpv/MpvWindowDisplay.h"
#include "platform/BenchLog.h"

#include <cstdlib>
#include <cstring>
#include <mpv/render_gl.h>
#include <mutex>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <vector>

namespace quillar {

// The thread-safe way back from libmpv's and the render thread's callbacks to the item: it only
// posts to the GUI thread, and stops doing so once the item is gone.
struct MpvVideoSink
{
    std::mutex mutex;
    MpvVideoItem *item = nullptr;
    // Where the item lies in its window's framebuffer, in pixels, top row first, and the size of
    // that framebuffer; written while the GUI thread is blocked for a synchronisation.
    QRect pixels;
    QSize windowPixels;
    // The kept render contexts of the item's (last) window; null until it is in one.
    std::shared_ptr<MpvParkedContexts> parked;

    // Called with the GUI thread blocked (a synchronisation, or just before one).
    void place(const MpvVideoItem *video)
    {
        const QQuickWindow *window = video->window();
        const qreal dpr = window ? window->effectiveDevicePixelRatio() : 1.0;
        const QRectF scene = video->mapRectToScene(video->boundingRect());
        std::lock_guard lock(mutex);
        pixels = QRectF(scene.topLeft() * dpr, scene.size() * dpr).toAlignedRect();
        windowPixels = window ? (QSizeF(window->size()) * dpr).toSize() : QSize();
    }

    void requestUpdate()
    {
        std::lock_guard lock(mutex);
        if (item)
            QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
    }

    void renderContextCreated(const std::shared_ptr<MpvCore> &core)
    {
        std::lock_guard lock(mutex);
        if (!item)
            return;
        MpvVideoItem *target = item;
        std::weak_ptr<MpvCore> weak = core;
        QMetaObject::invokeMethod(
            target,
            [target, weak] {
                if (auto c = weak.lock())
                    target->renderContextCreated(c);
            },
            Qt::QueuedConnection);
    }
};

namespace {

void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

void onMpvUpdate(void *context)
{
    // libmpv thread: never call libmpv from here, only post.
    static_cast<MpvVideoSink *>(context)->requestUpdate();
}

} // namespace

// The item's node: lives on the render thread. synchronize() only copies plain data from the item
// (the GUI thread is blocked meanwhile); prepare() and render() draw and free render contexts,
// and never call the libmpv client API.
//
// A render context is freed only once its engine has stopped (the core's surface release is
// requested after the stop): freeing it earlier would make libmpv tear down a live video
// output. So when the item turns to another engine, or to none, the old context is retired
// and kept until then.
//
// In a window drawn by Qt Quick's software renderer, libmpv's software output draws the picture
// into an image of the item's size in pixels, which is painted into the window's pixels in the
// item's place. Everything is done in render() then, on the render thread as well.
class MpvVideoNode : public QSGRenderNode
{
public:
    MpvVideoNode(std::shared_ptr<MpvVideoSink> sink, QQuickWindow *window)
        : m_sink(std::move(sink)), m_window(window),
          m_software(window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
    {}

    // The scene graph is going away with the item, with the GL context current: nothing can
    // render any more.
    ~MpvVideoNode() override
    {
        letGo(m_current);
        for (Surface &retired : m_retired)
            freeContext(retired);
    }

    void synchronize(MpvVideoItem *video)
    {
        m_rect = video->boundingRect();
        video->m_sink->place(video);

        std::shared_ptr<MpvCore> core = video->m_core;
        if (core && core->isSurfaceReleaseRequested()) {
            video->m_core.reset();
            core.reset();
        }
        if (core == m_current.core)
            return;
        if (m_current.core && !park(m_current))
            m_retired.push_back(std::move(m_current));
        m_current = {};
        m_pictureKept = false;
        // Back to an engine whose context was retired: take it up again.
        for (auto it = m_retired.begin(); it != m_retired.end(); ++it) {
            if (it->core == core) {
                m_current = std::move(*it);
                m_retired.erase(it);
                break;
            }
        }
        m_current.core = std::move(core);
    }

    RenderingFlags flags() const override { return BoundedRectRendering | OpaqueRendering; }
    QRectF rect() const override { return m_rect; }
    StateFlags changedStates() const override
    {
        return DepthState | StencilState | ScissorState | ColorState | BlendState | CullState |
               ViewportState | RenderTargetState;
    }

    // Before the scene's render pass: contexts are made and freed here, and an item that does not
    // cover the window has its own framebuffer drawn when libmpv has a new frame.
    void prepare() override
    {
        if (m_software)
            return;
        freeStoppedContexts();
        ensureContext();
        if (!m_current.context)
            return;
        QOpenGLContext *gl = QOpenGLContext::currentContext();
        const bool newFrame =
            mpv_render_context_update(m_current.context) & MPV_RENDER_UPDATE_FRAME;
        m_blank = !m_current.core || !m_current.core->hasLoadedSource();
        if (bench::enabled())
            markFrame(newFrame);
        readPlacement();
        m_direct = !m_windowPixels.isEmpty() && m_pixels == QRect(QPoint(), m_windowPixels) &&
                   gl->defaultFramebufferObject() == currentDrawFramebuffer();
        if (m_direct) {
            m_picture.reset(); // drawn straight into the window from now on
            return;
        }
        if (m_pixels.isEmpty())
            return;
        if (!m_picture || m_picture->size() != m_pixels.size()) {
            m_picture = std::make_unique<QOpenGLFramebufferObject>(m_pixels.size());
            m_pictureKept = false;
        }
        if (!newFrame && m_pictureKept)
            return;
        renderMpv(m_picture->handle(), m_picture->size());
        m_pictureKept = !m_blank;
    }

    void render(const RenderState *state) override
    {
        if (m_software) {
            renderSoftware(state);
            return;
        }
        QOpenGLExtraFunctions *gl = QOpenGLContext::currentContext()->extraFunctions();
        const GLuint target = currentDrawFramebuffer();
        GLint viewport[4] = {};
        gl->glGetIntegerv(GL_VIEWPORT, viewport);
        readPlacement();
        if (m_current.context && m_direct) {
            // The whole framebuffer is the item's: libmpv draws the picture and the bars.
            renderMpv(target, m_windowPixels);
            if (m_blank) {
                gl->glDisable(GL_SCISSOR_TEST);
                gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                gl->glClearColor(0, 0, 0, 1);
                gl->glClear(GL_COLOR_BUFFER_BIT);
            }
        } else {
            // Framebuffer rows count from the bottom.
            const QRect r = m_pixels;
            const int bottom = m_windowPixels.height() - r.y() - r.height();
            gl->glDisable(GL_BLEND);
            gl->glDisable(GL_DEPTH_TEST);
            gl->glDisable(GL_STENCIL_TEST);
            gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl->glEnable(GL_SCISSOR_TEST);
            QRect scissor(r.x(), bottom, r.width(), r.height());
            if (state->scissorEnabled())
                scissor &= state->scissorRect();
            gl->glScissor(scissor.x(), scissor.y(), scissor.width(), scissor.height());
            if (m_current.context && m_picture && m_pictureKept) {
                gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_picture->handle());
                gl->glBlitFramebuffer(0, 0, r.width(), r.height(), r.x(), bottom, r.x() + r.width(),
                                      bottom + r.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
            } else {
                gl->glClearColor(0, 0, 0, 1);
                gl->glClear(GL_COLOR_BUFFER_BIT);
            }
            gl->glDisable(GL_SCISSOR_TEST);
        }
        gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
        gl->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }

    // The scene graph asks for its graphics resources back: the picture's framebuffer is made
    // again when needed. Render contexts stay: freeing one under a live engine would tear down
    // its video output.
    void releaseResources() override
    {
        m_picture.reset();
        m_frame = {};
        m_pictureKept = false;
    }

private:
    // An image whose rows start on 64-byte boundaries, as libmpv's software output wants them
    // (any other alignment costs it a copy of every picture).
    struct Frame
    {
        std::unique_ptr<uchar, decltype(&std::free)> pixels{nullptr, &std::free};
        QImage image;
        size_t stride = 0;
    };

    // The software renderer's frame: libmpv draws a new picture into the item's image, which is
    // painted where the item is.
    void renderSoftware(const RenderState *state)
    {
        auto *painter = static_cast<QPainter *>(m_window->rendererInterface()->getResource(
            m_window, QSGRendererInterface::PainterResource));
        if (!painter)
            return;
        freeStoppedContexts();
        ensureContext();
        readPlacement();
        const QSize size = m_pixels.size();
        if (m_current.context && !size.isEmpty()) {
            const bool newFrame =
                mpv_render_context_update(m_current.context) & MPV_RENDER_UPDATE_FRAME;
            m_blank = !m_current.core || !m_current.core->hasLoadedSource();
            if (bench::enabled())
                markFrame(newFrame);
            if (m_frame.image.size() != size) {
                m_frame = makeFrame(size);
                m_pictureKept = false;
            }
            if (!m_frame.image.isNull() && (newFrame || !m_pictureKept)) {
                int pixels[2] = {size.width(), size.height()};
                char format[] = "bgr0";
                size_t stride = m_frame.stride;
                mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, pixels},
                                             {MPV_RENDER_PARAM_SW_FORMAT, format},
                                             {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                             {MPV_RENDER_PARAM_SW_POINTER, m_frame.pixels.get()},
                                             {MPV_RENDER_PARAM_INVALID, nullptr}};
                m_pictureKept =
                    mpv_render_context_render(m_current.context, params) >= 0 && !m_blank;
            }
        }
        // Clipped first: the clip is given in the window's coordinates.
        if (const QRegion *clip = state->clipRegion(); clip && !clip->isEmpty())
            painter->setClipRegion(*clip, Qt::ReplaceClip);
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(1.0);
        const QRectF target(QPointF(0, 0), m_rect.size());
        if (m_current.context && m_pictureKept)
            painter->drawImage(target, m_frame.image);
        else
            painter->fillRect(target, Qt::black);
    }

    static Frame makeFrame(QSize size)
    {
        Frame frame;
        frame.stride = (static_cast<size_t>(size.width()) * 4 + 63) & ~size_t(63);
        const size_t bytes = frame.stride * static_cast<size_t>(size.height());
        frame.pixels.reset(static_cast<uchar *>(std::aligned_alloc(64, bytes)));
        if (!frame.pixels)
            return {};
        // libmpv's "bgr0" leaves the fourth byte of each pixel as it finds it: all set, the
        // pixels are opaque wherever they are painted.
        std::memset(frame.pixels.get(), 0xff, bytes);
        frame.image = QImage(frame.pixels.get(), size.width(), size.height(),
                             static_cast<qsizetype>(frame.stride), QImage::Format_RGB32);
        return frame;
    }

    // A core and the render context made for it (none until first drawn), and whether a picture
    // of that core has been drawn yet.
    struct Surface
    {
        std::shared_ptr<MpvCore> core;
        mpv_render_context *context = nullptr;
        bool shown = false;
        // The seeks the engines had begun when a picture of this core was last drawn.
        int seeksShown = 0;
    };

    // For the benchmarks: the first picture of each engine's source, the first after each seek,
    // and every picture drawn
    // (new, or drawn again for another reason). Not every frame libmpv asks for is a picture of
    // the source: a core taken up again by a new player asks for one to be drawn before its new
    // source has loaded.
    void markFrame(bool newFrame)
    {
        bool picture = false;
        if (newFrame) {
            mpv_render_frame_info info{};
            mpv_render_param query{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
            picture = mpv_render_context_get_info(m_current.context, query) >= 0 &&
                      (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) != 0 &&
                      (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) == 0;
        }
        if (picture && !m_blank && !m_current.shown) {
            m_current.shown = true;
            m_current.seeksShown = bench::count("seek begun");
            bench::mark("first video frame");
        } else if (picture && !m_blank) {
            // A seek drops the pictures decoded before it, so the first one drawn after the
            // engine began it is at the new position.
            const int seeks = bench::count("seek begun");
            if (seeks > m_current.seeksShown) {
                m_current.seeksShown = seeks;
                bench::mark("first frame after the seek");
            }
        }
        bench::mark(picture ? "video frame" : "video frame redrawn");
    }

    // Where the item is in the window now (the GUI thread is blocked while the scene renders).
    void readPlacement()
    {
        std::lock_guard lock(m_sink->mutex);
        m_pixels = m_sink->pixels;
        m_windowPixels = m_sink->windowPixels;
    }

    static GLuint currentDrawFramebuffer()
    {
        GLint bound = 0;
        QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING,
                                                                     &bound);
        return static_cast<GLuint>(bound);
    }

    // Draws the current picture into `fbo` (bottom row first, as OpenGL framebuffers are).
    void renderMpv(GLuint fbo, QSize size)
    {
        mpv_opengl_fbo target{static_cast<int>(fbo), size.width(), size.height(), 0};
        int flipY = 1;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_current.context, params);
    }

    void ensureContext()
    {
        if (m_current.context || !m_current.core || m_current.core->isSurfaceReleaseRequested())
            return;
        if (std::shared_ptr<MpvParkedContexts> parked = parkedContexts()) {
            if (mpv_render_context *kept = parked->take(m_current.core)) {
                // The core served an engine before this one: its context is taken up again.
                adoptContext(kept);
                return;
            }
        }
        if (m_current.core->hasRenderContext())
            return; // still kept elsewhere (a node about to let go of it); taken up later
        mpv_opengl_init_params glInit{&glProcAddress, nullptr};
        std::vector<mpv_render_param> params;
        if (m_software) {
            params.push_back(
                {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)});
        } else {
            params.push_back(
                {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)});
            params.push_back({MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit});
        }
        // With OpenGL, the X or Wayland display, for hardware decoding into the window's context.
        if (const mpv_render_param display = mpvWindowDisplay(m_software);
            display.type != MPV_RENDER_PARAM_INVALID)
            params.push_back(display);
        params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
        mpv_render_context *context = nullptr;
        if (mpv_render_context_create(&context, m_current.core->handle(), params.data()) < 0) {
            qWarning("The video surface could not be created");
            return;
        }
        m_current.core->setHasRenderContext(true);
        adoptContext(context);
    }

    void adoptContext(mpv_render_context *context)
    {
        m_current.context = context;
        m_pictureKept = false;
        mpv_render_context_set_update_callback(context, &onMpvUpdate, m_sink.get());
        m_sink->renderContextCreated(m_current.core);
    }

    std::shared_ptr<MpvParkedContexts> parkedContexts() const
    {
        std::lock_guard lock(m_sink->mutex);
        return m_sink->parked;
    }

    // A surface this node stops drawing: a reusable core's context is kept for its next
    // engine (true); any other is retired or freed by the caller (false).
    bool park(Surface &surface)
    {
        if (!surface.core->isReusable() || surface.core->isSurfaceReleaseRequested())
            return false;
        std::shared_ptr<MpvParkedContexts> parked = parkedContexts();
        if (!surface.context) {
            surface.core.reset();
            return true;
        }
        if (!parked)
            return false;
        mpv_render_context_set_update_callback(surface.context, nullptr, nullptr);
        if (!parked->park(surface.core, surface.context)) {
            mpv_render_context_set_update_callback(surface.context, &onMpvUpdate, m_sink.get());
            return false;
        }
        surface = {};
        return true;
    }

    // The node goes: its surface is kept for the next engine, or freed.
    void letGo(Surface &surface)
    {
        if (!surface.core || !park(surface))
            freeContext(surface);
    }

    // Retired contexts whose engines have stopped since.
    void freeStoppedContexts()
    {
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            if (it->core->isSurfaceReleaseRequested()) {
                freeContext(*it);
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Render thread, GL context current; before the core may be destroyed.
    static void freeContext(Surface &surface)
    {
        if (surface.context) {
            mpv_render_context_set_update_callback(surface.context, nullptr, nullptr);
            mpv_render_context_free(surface.context);
            surface.context = nullptr;
            surface.core->setHasRenderContext(false);
        }
        surface.core.reset(); // may hand the core to a worker for destruction
    }

    std::shared_ptr<MpvVideoSink> m_sink;
    QQuickWindow *m_window; // the node lives with this window's scene graph
    const bool m_software;  // drawn by the software renderer
    Surface m_current;
    std::vector<Surface> m_retired;
    QRectF m_rect;         // the item's rectangle, in its own coordinates
    QSize m_windowPixels;  // the window's framebuffer
    QRect m_pixels;        // the item in the window's framebuffer, top row first
    bool m_direct = false; // this frame draws libmpv straight into the window
    // The core has not loaded a source since it was made or taken over: what libmpv would draw
    // is left from the source it played for another engine, so the item stays black. libmpv
    // still draws, so that its frames go on.
    bool m_blank = false;
    // The picture of an item that does not cover the window, and whether it holds the current
    // frame.
    std::unique_ptr<QOpenGLFramebufferObject> m_picture;
    // The software renderer's picture.
    Frame m_frame;
    bool m_pictureKept = false;
};

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickItem(parent), m_sink(std::make_shared<MpvVideoSink>())
{
    setFlag(ItemHasContents, true);
    m_sink->item = this;
}

MpvVideoItem::~MpvVideoItem()
{
    std::lock_guard lock(m_sink->mutex);
    m_sink->item = nullptr;
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<MpvVideoNode *>(oldNode);
    if (!node)
        node = new MpvVideoNode(m_sink, window());
    node->synchronize(this);
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

void MpvVideoItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    disconnect(m_placement);
    if (value.window != nullptr) {
        // Kept when the item leaves its window: its node goes with that window's scene graph,
        // and hands its render context to that window's keeper.
        std::shared_ptr<MpvParkedContexts> parked = parkedContextsOf(value.window);
        std::lock_guard lock(m_sink->mutex);
        m_sink->parked = std::move(parked);
    }
    if (QQuickWindow *window = value.window) {
        // The item moves with its ancestors without being told: its place is read again before
        // every synchronisation, when the GUI thread waits for the render thread.
        m_placement = connect(
            window, &QQuickWindow::beforeSynchronizing, this, [this] { m_sink->place(this); },
            Qt::DirectConnection);
    }
}

void MpvVideoItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

void MpvVideoItem::setEngine(PlayerEngine *engine)
{
    if (m_engine == engine)
        return;
    m_engine = engine;
    auto *mpv = qobject_cast<MpvEngine *>(engine);
    m_core = mpv ? mpv->core() : nullptr;
    if (m_core)
        m_core->setSurfaceReleaseNotifier([sink = m_sink] { sink->requestUpdate(); });
    Q_EMIT engineChanged();
    update();
}

void MpvVideoItem::renderContextCreated(const std::shared_ptr<MpvCore> &core)
{
    auto *mpv = qobject_cast<MpvEngine *>(m_engine.data());
    if (mpv && mpv->core() == core)
        mpv->attachSurface();
}

} // namespace quillar
