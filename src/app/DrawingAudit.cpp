#include "app/DrawingAudit.h"

#include <cstdio>
#include <QAccessible>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTransform>

namespace quillar {

namespace {

// A name to find the item by: its own object name or accessible name, else its nearest named
// ancestor's.
QString nameOf(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
        if (!at->objectName().isEmpty()) {
            return (at == item ? QString() : QStringLiteral("in ")) + at->objectName();
        }
        QAccessibleInterface *a =
            QAccessible::queryAccessibleInterface(const_cast<QQuickItem *>(at));
        const QString accessible = a != nullptr ? a->text(QAccessible::Name) : QString();
        if (!accessible.isEmpty()) {
            return (at == item ? QString() : QStringLiteral("in ")) + accessible;
        }
    }
    return QStringLiteral("-");
}

// The app's own view the item is part of: the file of the nearest item (itself or an
// ancestor) made by one of the app's views.
QString viewOf(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
        if (const QQmlContext *context = qmlContext(at)) {
            const QUrl url = context->baseUrl();
            if (url.toString().startsWith(QLatin1String("qrc:/qt/qml/Quillar/"))) {
                return url.fileName();
            }
        }
    }
    return QStringLiteral("-");
}

// Why the software renderer does not draw `item` as OpenGL does, or an empty text.
QString problemOf(QQuickItem *item)
{
    if (item->inherits("QQuickShaderEffect")) {
        return QStringLiteral("shader effect");
    }
    if (item->inherits("QQuickMaterialRipple")) {
        return QStringLiteral("style's ripple");
    }
    // Reading "layer" makes the item's layer object; the audit only runs when asked.
    if (auto *layer = qvariant_cast<QObject *>(item->property("layer"))) {
        if (layer->property("enabled").toBool() &&
            qvariant_cast<QObject *>(layer->property("effect")) != nullptr) {
            return QStringLiteral("layer with an effect");
        }
    }
    if (item->clip()) {
        bool ok = false;
        const QTransform toWindow = item->itemTransform(nullptr, &ok);
        if (ok && toWindow.isRotating()) {
            return QStringLiteral("clip under a rotation");
        }
    }
    return {};
}

void collect(QQuickItem *item, QStringList &out)
{
    if (item == nullptr || !item->isVisible() || qFuzzyIsNull(item->opacity())) {
        return;
    }
    const QString problem = problemOf(item);
    if (!problem.isEmpty()) {
        const QRectF place = item->mapRectToScene(item->boundingRect());
        out << QStringLiteral("%1: %2 in %3 '%4' at %5,%6 %7x%8")
                   .arg(problem, QString::fromLatin1(item->metaObject()->className()), viewOf(item),
                        nameOf(item))
                   .arg(qRound(place.x()))
                   .arg(qRound(place.y()))
                   .arg(qRound(place.width()))
                   .arg(qRound(place.height()));
        // What a layer with an effect or a shader effect shows is its own picture: the items
        // inside are not drawn on their own.
        if (problem != QLatin1String("clip under a rotation")) {
            return;
        }
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        collect(child, out);
    }
}

} // namespace

void DrawingAudit::startIfAsked(QQuickWindow *window)
{
    if (window != nullptr && qEnvironmentVariableIsSet("QUILLAR_DRAWING_AUDIT")) {
        new DrawingAudit(window);
    }
}

DrawingAudit::DrawingAudit(QQuickWindow *window) : QObject(window), m_window(window)
{
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &DrawingAudit::audit);
    m_timer.start();
}

QStringList DrawingAudit::findings(QQuickItem *root)
{
    QStringList out;
    collect(root, out);
    return out;
}

void DrawingAudit::audit()
{
    if (!m_window) {
        return;
    }
    const QStringList found = findings(m_window->contentItem());
    for (const QString &line : found) {
        if (!m_reported.contains(line)) {
            m_reported.insert(line);
            std::fprintf(stderr, "drawing audit: %s\n", qPrintable(line));
        }
    }
}

} // namespace quillar
