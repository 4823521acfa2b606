#include "SoftGlow.h"

#include <algorithm>
#include <cmath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <vector>

namespace quillar {

namespace {

// The smooth ramp from 0 at the outer edge to 1 at `ramp` inside it.
double edgeFade(double distance, double ramp)
{
    if (ramp <= 0) {
        return distance > 0 ? 1.0 : 0.0;
    }
    const double t = std::clamp(distance / ramp, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// For every pixel along one side of the picture, how far its centre lies
// inside the nearer edge, faded.
std::vector<double> fadeAlong(int pixels, double length, double ramp)
{
    std::vector<double> fade(static_cast<size_t>(pixels));
    for (int i = 0; i < pixels; ++i) {
        const double at = (i + 0.5) * length / pixels;
        fade[static_cast<size_t>(i)] = edgeFade(std::min(at, length - at), ramp);
    }
    return fade;
}

} // namespace

SoftGlow::SoftGlow(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void SoftGlow::setGlowRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    if (!qFuzzyCompare(radius + 1, m_glowRadius + 1)) {
        m_glowRadius = radius;
        redraw();
        emit glowRadiusChanged();
    }
}

void SoftGlow::setSpread(qreal spread)
{
    spread = std::clamp<qreal>(spread, 0, 1);
    if (!qFuzzyCompare(spread + 1, m_spread + 1)) {
        m_spread = spread;
        redraw();
        emit spreadChanged();
    }
}

void SoftGlow::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    if (!qFuzzyCompare(radius + 1, m_cornerRadius + 1)) {
        m_cornerRadius = radius;
        redraw();
        emit cornerRadiusChanged();
    }
}

void SoftGlow::setColor(const QColor &color)
{
    if (color != m_color) {
        m_color = color;
        redraw();
        emit colorChanged();
    }
}

void SoftGlow::redraw()
{
    m_stale = true;
    update();
}

qreal SoftGlow::clampedCornerRadius(QSizeF size) const
{
    return std::clamp(m_cornerRadius, qreal(0),
                      std::min(size.width(), size.height()) / 2 + m_glowRadius);
}

qreal SoftGlow::reach(QSizeF size) const
{
    return m_glowRadius + clampedCornerRadius(size);
}

QImage SoftGlow::render(QSizeF size, qreal scale) const
{
    const double pad = reach(size);
    const double width = size.width() + 2 * pad;
    const double height = size.height() + 2 * pad;
    const int columns = static_cast<int>(std::ceil(width * scale));
    const int rows = static_cast<int>(std::ceil(height * scale));
    if (columns <= 0 || rows <= 0) {
        return {};
    }
    // The fade runs over the glow's radius (shortened by the spread) and the
    // rounding of both corners; the product of the two directions rounds the
    // corners off, and the spread then keeps the colour strong near the edge.
    const double inverseSpread = 1.0 - m_spread;
    const double ramp =
        inverseSpread * inverseSpread * m_glowRadius + 2 * clampedCornerRadius(size);
    const std::vector<double> across = fadeAlong(columns, width, ramp);
    const std::vector<double> down = fadeAlong(rows, height, ramp);
    const double low = m_spread / 2;
    const double span = 1.0 - 2 * low;

    const QColor rgba = m_color.toRgb();
    QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rows; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < columns; ++x) {
            const double strength = across[static_cast<size_t>(x)] * down[static_cast<size_t>(y)];
            const double kept = span > 0 ? std::clamp((strength - low) / span, 0.0, 1.0)
                                         : (strength >= low ? 1.0 : 0.0);
            const double alpha = rgba.alphaF() * kept * kept;
            line[x] = qRgba(qRound(rgba.redF() * alpha * 255), qRound(rgba.greenF() * alpha * 255),
                            qRound(rgba.blueF() * alpha * 255), qRound(alpha * 255));
        }
    }
    return image;
}

void SoftGlow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

void SoftGlow::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Made when shown and let go when hidden, and made again for a new screen density.
    if (change == ItemVisibleHasChanged || change == ItemDevicePixelRatioHasChanged) {
        update();
    }
}

QSGNode *SoftGlow::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    const QSizeF size = this->size();
    // A hidden glow holds no texture: most cards are never focused, and one
    // that was keeps nothing once its focus has gone.
    if (size.isEmpty() || m_color.alpha() == 0 || window() == nullptr || !isVisible()) {
        delete node;
        m_madeFor = {};
        return nullptr;
    }
    const qreal pad = reach(size);
    const QRectF area(-pad, -pad, size.width() + 2 * pad, size.height() + 2 * pad);
    const qreal scale = window()->effectiveDevicePixelRatio();
    const QSize pixels(static_cast<int>(std::ceil(area.width() * scale)),
                       static_cast<int>(std::ceil(area.height() * scale)));
    if (node == nullptr || m_stale || pixels != m_madeFor) {
        const QImage image = render(size, scale);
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
        node->setTexture(window()->createTextureFromImage(image));
        m_madeFor = pixels;
        m_stale = false;
    }
    node->setRect(area);
    return node;
}

} // namespace quillar
