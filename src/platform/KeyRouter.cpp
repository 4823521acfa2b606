#include "platform/KeyRouter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace quillar {

KeyRouter::KeyRouter(QObject *parent) : QObject(parent) {}

KeyRouter *KeyRouter::instance()
{
    static KeyRouter *router = [] {
        auto *r = new KeyRouter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(r);
        return r;
    }();
    return router;
}

KeyRouter::Id KeyRouter::add(Handler handler)
{
    const Id id = m_next++;
    m_handlers.push_back({id, std::move(handler)});
    return id;
}

void KeyRouter::remove(Id id)
{
    std::erase_if(m_handlers, [id](const Entry &e) { return e.id == id; });
}

bool KeyRouter::dispatch(QKeyEvent *event)
{
    // Copy: a handler may add or remove handlers while it runs.
    const std::vector<Entry> handlers = m_handlers;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if (it->handler(event)) {
            return true;
        }
    }
    return false;
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    // Qt Quick passes the same key event from the window on to the focused item;
    // looking at it only when it reaches the window offers it once.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        qobject_cast<QWindow *>(watched) != nullptr) {
        if (dispatch(static_cast<QKeyEvent *>(event))) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillar
