#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// A soft glow (or shadow) around a rounded rectangle the size of the item: the
// colour is full over the item and fades out over `glowRadius` plus
// `cornerRadius` beyond each edge; `spread` (0 to 1) keeps it strong for
// longer before it fades. The glow is one picture, made once for its size and
// drawn as an ordinary texture, so it needs no shader or offscreen layer of its
// own; the picture exists only while the glow shows.
class SoftGlow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A signal each: a binding of one property that reads another (a corner radius that grows
    // with the glow's radius) must not be woken by its own change.
    Q_PROPERTY(qreal glowRadius READ glowRadius WRITE setGlowRadius NOTIFY glowRadiusChanged)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY spreadChanged)
    Q_PROPERTY(
        qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit SoftGlow(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal glowRadius() const { return m_glowRadius; }
    [[nodiscard]] qreal spread() const { return m_spread; }
    [[nodiscard]] qreal cornerRadius() const { return m_cornerRadius; }
    [[nodiscard]] QColor color() const { return m_color; }
    void setGlowRadius(qreal radius);
    void setSpread(qreal spread);
    void setCornerRadius(qreal radius);
    void setColor(const QColor &color);

    // How far the glow reaches beyond each edge of an item of `size`.
    [[nodiscard]] qreal reach(QSizeF size) const;

    // The glow of an item of `size` (logical pixels) drawn at `scale` device
    // pixels per logical pixel: the item's rectangle grown by reach() on
    // every side, premultiplied.
    [[nodiscard]] QImage render(QSizeF size, qreal scale) const;

signals:
    void glowRadiusChanged();
    void spreadChanged();
    void cornerRadiusChanged();
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void redraw();
    [[nodiscard]] qreal clampedCornerRadius(QSizeF size) const;

    qreal m_glowRadius = 0;
    qreal m_spread = 0;
    qreal m_cornerRadius = 0;
    QColor m_color = Qt::white;
    // Render thread (or the GUI thread while it is blocked for the sync): what
    // the current texture was made for.
    QSize m_madeFor;
    bool m_stale = true;
};

} // namespace quillar
