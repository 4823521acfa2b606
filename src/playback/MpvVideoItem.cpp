#include "MpvVideoItem.h"

#include "MpvEngine.h"
#include "MpvSupport.h"
#include "platform/BenchLog.h"

#include <mpv/render_gl.h>
#include <mutex>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <vector>

namespace quillar {

// The thread-safe way back from libmpv's and the render thread's callbacks to the item: it only
// posts to the GUI thread, and stops doing so once the item is gone.
struct MpvVideoSink
{
    std::mutex mutex;
    MpvVideoItem *item = nullptr;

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

// Lives on the render thread. synchronize() only copies plain data from the item (the GUI
// thread is blocked meanwhile); render() draws and frees render contexts, and never calls the
// libmpv client API.
//
// A render context is freed only once its engine has stopped (the core's surface release is
// requested after the stop): freeing it earlier would make libmpv tear down a live video
// output. So when the item turns to another engine, or to none, the old context is retired
// and kept until then.
class MpvVideoRenderer : public QQuickFramebufferObject::Renderer
{
public:
    explicit MpvVideoRenderer(std::shared_ptr<MpvVideoSink> sink) : m_sink(std::move(sink)) {}

    // The scene graph is going away with the item: nothing can render any more.
    ~MpvVideoRenderer() override
    {
        freeContext(m_current);
        for (Surface &retired : m_retired)
            freeContext(retired);
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *video = static_cast<MpvVideoItem *>(item);
        std::shared_ptr<MpvCore> core = video->m_core;
        if (core && core->isSurfaceReleaseRequested()) {
            video->m_core.reset();
            core.reset();
        }
        if (core == m_current.core)
            return;
        if (m_current.core)
            m_retired.push_back(std::move(m_current));
        m_current = {};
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

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        ensureContext();
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        freeStoppedContexts();
        ensureContext();
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        QOpenGLFramebufferObject *fbo = framebufferObject();
        if (!m_current.context) {
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if ((mpv_render_context_update(m_current.context) & MPV_RENDER_UPDATE_FRAME) &&
            !m_current.shown) {
            m_current.shown = true;
            bench::mark("first video frame");
        }
        mpv_render_context_render(m_current.context, params);
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    // A core and the render context made for it (none until first drawn), and whether a video
    // frame of that core has been drawn yet.
    struct Surface
    {
        std::shared_ptr<MpvCore> core;
        mpv_render_context *context = nullptr;
        bool shown = false;
    };

    void ensureContext()
    {
        if (m_current.context || !m_current.core || m_current.core->isSurfaceReleaseRequested())
            return;
        mpv_opengl_init_params glInit{&glProcAddress, nullptr};
        std::vector<mpv_render_param> params{
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        };
#if QT_CONFIG(xcb)
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, x11->display()});
#endif
        params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
        mpv_render_context *context = nullptr;
        if (mpv_render_context_create(&context, m_current.core->handle(), params.data()) < 0) {
            qWarning("The video surface could not be created");
            return;
        }
        m_current.context = context;
        m_current.core->setHasRenderContext(true);
        mpv_render_context_set_update_callback(context, &onMpvUpdate, m_sink.get());
        m_sink->renderContextCreated(m_current.core);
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
    Surface m_current;
    std::vector<Surface> m_retired;
};

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent), m_sink(std::make_shared<MpvVideoSink>())
{
    m_sink->item = this;
}

MpvVideoItem::~MpvVideoItem()
{
    std::lock_guard lock(m_sink->mutex);
    m_sink->item = nullptr;
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    return new MpvVideoRenderer(m_sink);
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
