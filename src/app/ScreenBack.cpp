#include "app/ScreenBack.h"

#include <QKeyEvent>

namespace quillar {

ScreenBack::ScreenBack(QObject *parent) : QObject(parent) {}

ScreenBack::~ScreenBack()
{
    if (m_handler != 0) {
        KeyRouter::instance()->remove(m_handler);
    }
}

void ScreenBack::setEnabled(bool enabled)
{
    if (m_enabled != enabled) {
        m_enabled = enabled;
        emit enabledChanged();
    }
}

void ScreenBack::componentComplete()
{
    m_handler = KeyRouter::instance()->add([this](QKeyEvent *e) { return key(e); });
}

bool ScreenBack::isCurrent() const
{
    auto *item = qobject_cast<QQuickItem *>(parent());
    if (item == nullptr || !item->isVisible()) {
        return false;
    }
    // The screen that holds the item is a direct child of the stack view; the
    // stack's current item is the one on top.
    for (QQuickItem *screen = item; screen->parentItem() != nullptr;
         screen = screen->parentItem()) {
        QQuickItem *stack = screen->parentItem();
        if (stack->inherits("QQuickStackView")) {
            return stack->property("currentItem").value<QQuickItem *>() == screen &&
                   !stack->property("busy").toBool();
        }
    }
    return true;
}

bool ScreenBack::key(QKeyEvent *event)
{
    if (!m_enabled || !KeyRouter::isBackKey(event) || !isCurrent()) {
        return false;
    }
    // Held down, the key goes back once, not through every screen below.
    if (!event->isAutoRepeat()) {
        emit triggered();
    }
    return true;
}

} // namespace quillar
