#include "mpv/MpvParkedContexts.h"

namespace quillar {

namespace {

// Owns a window's MpvParkedContexts: a child of the window, made by the first video item shown
// in it. The window's scene graph signals come on the render thread with its OpenGL context
// current (or on the GUI thread, likewise, with a single-threaded render loop).
class MpvContextKeeper : public QObject
{
public:
    explicit MpvContextKeeper(QQuickWindow *window)
        : QObject(window), m_contexts(std::make_shared<MpvParkedContexts>())
    {
        setObjectName(kName);
        m_contexts->self = m_contexts;
        m_contexts->window = window;
        auto contexts = m_contexts;
        connect(
            window, &QQuickWindow::beforeSynchronizing, this, [contexts] { contexts->free(false); },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::sceneGraphInvalidated, this,
            [contexts] {
                {
                    std::lock_guard lock(contexts->mutex);
                    contexts->open = false;
                }
                contexts->free(true);
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::sceneGraphInitialized, this,
            [contexts] {
                std::lock_guard lock(contexts->mutex);
                contexts->open = true;
            },
            Qt::DirectConnection);
    }

    ~MpvContextKeeper() override
    {
        std::lock_guard lock(m_contexts->mutex);
        m_contexts->window = nullptr;
    }

    static std::shared_ptr<MpvParkedContexts> of(QQuickWindow *window)
    {
        // Found by name: the class has no meta-object of its own to be told apart by.
        auto *keeper = static_cast<MpvContextKeeper *>(
            window->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly));
        if (keeper == nullptr)
            keeper = new MpvContextKeeper(window);
        return keeper->m_contexts;
    }

private:
    static inline const QString kName = QStringLiteral("quillar-mpv-render-contexts");
    std::shared_ptr<MpvParkedContexts> m_contexts;
};

} // namespace

std::shared_ptr<MpvParkedContexts> parkedContextsOf(QQuickWindow *window)
{
    return MpvContextKeeper::of(window);
}

} // namespace quillar
