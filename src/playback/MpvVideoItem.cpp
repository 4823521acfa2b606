#include "MpvVideoItem.h"

#include "MpvEngine.h"
#include "MpvSupport.h"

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

// Lives on the render thread. synchronize() copies plain data from the item (GUI thread blocked)
// and frees a render context only for a core whose engine has already stopped; render() never
// calls the libmpv client API.
class MpvVideoRenderer : public QQuickFramebufferObject::Renderer
{
public:
    explicit MpvVideoRenderer(std::shared_ptr<MpvVideoSink> sink) : m_sink(std::move(sink)) {}

    ~MpvVideoRenderer() override { freeContext(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *video = static_cast<MpvVideoItem *>(item);
        std::shared_ptr<MpvCore> core = video->m_core;
        if (core && core->isSurfaceReleaseRequested()) {
            video->m_core.reset();
            core.reset();
        }
        if (core != m_core) {
            freeContext();
            m_core = std::move(core);
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        ensureContext();
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        ensureContext();
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        QOpenGLFramebufferObject *fbo = framebufferObject();
        if (!m_context) {
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_update(m_context);
        mpv_render_context_render(m_context, params);
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    void ensureContext()
    {
        if (m_context || !m_core || m_core->isSurfaceReleaseRequested())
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
        if (mpv_render_context_create(&m_context, m_core->handle(), params.data()) < 0) {
            m_context = nullptr;
            qWarning("The video surface could not be created");
            return;
        }
        mpv_render_context_set_update_callback(m_context, &onMpvUpdate, m_sink.get());
        m_sink->renderContextCreated(m_core);
    }

    // Render thread, GL context current; before the core may be destroyed.
    void freeContext()
    {
        if (m_context) {
            mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
            mpv_render_context_free(m_context);
            m_context = nullptr;
        }
        m_core.reset(); // may hand the core to a worker for destruction
    }

    std::shared_ptr<MpvVideoSink> m_sink;
    std::shared_ptr<MpvCore> m_core;
    mpv_render_context *m_context = nullptr;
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
