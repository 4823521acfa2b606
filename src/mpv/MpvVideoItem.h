#pragma once

#include "playback/PlayerEngine.h"

#include <memory>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QtQml/qqmlregistration.h>

namespace quillar {

class MpvCore;
class MpvVideoNode;
struct MpvVideoSink;

// Shows the picture of an MpvEngine in Qt Quick through libmpv's render API. The picture is
// scaled to fit the item and centred on black. Any other engine (or none) shows black.
//
// The render context is created on the render thread the first time the item is drawn with an
// engine, before that engine loads anything; the engine is then told to render into it
// (MpvEngine::attachSurface). The render context shares ownership of the engine's core, so a
// released engine's core lives until the context has been freed on the render thread.
//
// Drawing with OpenGL: where the item covers its whole window (the player), libmpv draws
// straight into the window's framebuffer, in the item's place in the scene; there is no copy of
// the picture. Any other item keeps a framebuffer of its own size that libmpv draws into only
// when it has a new frame, and that is copied into the item's rectangle on every redraw of the
// scene. With Qt Quick's software renderer, libmpv's software output draws each new picture
// into an image of the item's size, painted in the item's place. The item is always drawn
// opaque.
//
// The window is drawn with OpenGL or by the software renderer
// (QQuickWindow::setGraphicsApi before the first window is created); not with any other API.
class MpvVideoItem : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MpvVideo)
    Q_PROPERTY(quillar::PlayerEngine *engine READ engine WRITE setEngine NOTIFY engineChanged)

public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    PlayerEngine *engine() const { return m_engine; }
    void setEngine(PlayerEngine *engine);

Q_SIGNALS:
    void engineChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    friend class MpvVideoNode;
    friend struct MpvVideoSink;
    void renderContextCreated(const std::shared_ptr<MpvCore> &core);

    QPointer<PlayerEngine> m_engine;
    // The core to render; read by the renderer while the GUI thread is blocked in the sync.
    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<MpvVideoSink> m_sink;
    QMetaObject::Connection m_placement;
};

} // namespace quillar
