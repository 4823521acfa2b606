#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// An elliptical glow over the item's area: `color` at `center` (in the item's coordinates),
// `middleColor` half way out, transparent at `horizontalRadius` and `verticalRadius` and
// beyond. Like SoftGlow it is one picture drawn as an ordinary texture, which both the OpenGL
// and the software renderer draw alike (a shader effect draws nothing in software). The glow is
// smooth, so the picture is made at half the item's resolution and stretched.
class RadialGlow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF center READ center WRITE setCenter NOTIFY centerChanged)
    Q_PROPERTY(qreal horizontalRadius READ horizontalRadius WRITE setHorizontalRadius NOTIFY
                   horizontalRadiusChanged)
    Q_PROPERTY(qreal verticalRadius READ verticalRadius WRITE setVerticalRadius NOTIFY
                   verticalRadiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor middleColor READ middleColor WRITE setMiddleColor NOTIFY middleColorChanged)
public:
    explicit RadialGlow(QQuickItem *parent = nullptr);

    [[nodiscard]] QPointF center() const { return m_center; }
    [[nodiscard]] qreal horizontalRadius() const { return m_horizontalRadius; }
    [[nodiscard]] qreal verticalRadius() const { return m_verticalRadius; }
    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] QColor middleColor() const { return m_middleColor; }
    void setCenter(QPointF center);
    void setHorizontalRadius(qreal radius);
    void setVerticalRadius(qreal radius);
    void setColor(const QColor &color);
    void setMiddleColor(const QColor &color);

    // The glow over an item of `size`, `pixels` large, premultiplied.
    [[nodiscard]] QImage render(QSizeF size, QSize pixels) const;

signals:
    void centerChanged();
    void horizontalRadiusChanged();
    void verticalRadiusChanged();
    void colorChanged();
    void middleColorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void redraw();

    QPointF m_center;
    qreal m_horizontalRadius = 0;
    qreal m_verticalRadius = 0;
    QColor m_color = Qt::white;
    QColor m_middleColor = Qt::transparent;
    // Render thread (or the GUI thread while it is blocked for the sync).
    QSize m_madeFor;
    bool m_stale = true;
};

} // namespace quillar
