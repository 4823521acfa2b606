/*
 * Paints an elliptical gradient into an image and shows it as one stretched texture. Setters that
 * see a real change mark the picture stale and schedule an update, while geometry, visibility and
 * pixel density changes only schedule one. The scene graph then calls updatePaintNode, which
 * decides whether the existing texture still fits or render has to make a new one.
 */
#include "RadialGlow.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>

namespace quillar {

namespace {
// The picture's pixels per device pixel of the item.
constexpr qreal kResolution = 0.5;
} // namespace

RadialGlow::RadialGlow(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void RadialGlow::setCenter(QPointF center)
{
    if (center != m_center) {
        m_center = center;
        redraw();
        emit centerChanged();
    }
}

void RadialGlow::setHorizontalRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    // qFuzzyCompare is relative, so nothing but 0 itself compares equal to 0; adding 1 to both
    // sides makes it usable for a radius of 0.
    if (!qFuzzyCompare(radius + 1, m_horizontalRadius + 1)) {
        m_horizontalRadius = radius;
        redraw();
        emit horizontalRadiusChanged();
    }
}

void RadialGlow::setVerticalRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    if (!qFuzzyCompare(radius + 1, m_verticalRadius + 1)) {
        m_verticalRadius = radius;
        redraw();
        emit verticalRadiusChanged();
    }
}

void RadialGlow::setColor(const QColor &color)
{
    if (color != m_color) {
        m_color = color;
        redraw();
        emit colorChanged();
    }
}

void RadialGlow::setMiddleColor(const QColor &color)
{
    if (color != m_middleColor) {
        m_middleColor = color;
        redraw();
        emit middleColorChanged();
    }
}

void RadialGlow::redraw()
{
    // The flag is needed because the pixel size stays the same here, and update() alone would keep
    // the old texture.
    m_stale = true;
    update();
}

QImage RadialGlow::render(QSizeF size, QSize pixels) const
{
    if (pixels.isEmpty() || size.isEmpty()) {
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A zero radius gives a transparent picture, not a null one, and keeps the division below from
    // dividing by zero.
    if (m_horizontalRadius <= 0 || m_verticalRadius <= 0) {
        return image;
    }
    QPainter painter(&image);
    // In the item's coordinates, with the ellipse drawn as a circle of the horizontal radius
    // squeezed to the vertical one.
    painter.scale(pixels.width() / size.width(), pixels.height() / size.height());
    // Moving comes before the squeeze, so the centre itself is not squeezed. With radii 200 and
    // 100 the y scale is 0.5, and a circle of 200 ends 100 above and below the centre.
    painter.translate(m_center);
    painter.scale(1.0, m_verticalRadius / m_horizontalRadius);
    QRadialGradient gradient(QPointF(0, 0), m_horizontalRadius);
    gradient.setColorAt(0.0, m_color);
    gradient.setColorAt(0.5, m_middleColor);
    gradient.setColorAt(1.0, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QPointF(0, 0), m_horizontalRadius, m_horizontalRadius);
    return image;
}

void RadialGlow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

void RadialGlow::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemDevicePixelRatioHasChanged) {
        update();
    }
}

QSGNode *RadialGlow::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    const QSizeF size = this->size();
    if (size.isEmpty() || window() == nullptr || !isVisible()) {
        delete node;
        m_madeFor = {};
        return nullptr;
    }
    // At a device pixel ratio of 1, an item 301 wide gives 150.5, rounded up to 151 pixels.
    const qreal scale = window()->effectiveDevicePixelRatio() * kResolution;
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(size.width() * scale))),
                       std::max(1, static_cast<int>(std::ceil(size.height() * scale))));
    if (node == nullptr || m_stale || pixels != m_madeFor) {
        const QImage image = render(size, pixels);
        if (image.isNull()) {
            delete node;
            m_madeFor = {};
            return nullptr;
        }
        if (node == nullptr) {
            node = window()->createImageNode();
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
        }
        // The node owns its texture, so setting a new one also frees the one before.
        node->setTexture(window()->createTextureFromImage(image));
        m_madeFor = pixels;
        m_stale = false;
    }
    // Set on every pass, since a small resize can round to the same pixel count and keep the
    // texture while the item's area still changes.
    node->setRect(QRectF(QPointF(0, 0), size));
    return node;
}

} // namespace quillar
