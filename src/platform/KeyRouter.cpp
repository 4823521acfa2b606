/*
 * Catches input at the application object, ahead of its receivers, and runs it past a list of
 * callbacks until one returns true. Only events addressed to a QWindow are looked at; a true
 * answer makes the filter swallow the original event, otherwise it travels on as usual. The
 * back-key tests stand beside this path and read none of the router's state.
 */
#include "platform/KeyRouter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace quillar {

KeyRouter::KeyRouter(QObject *parent) : QObject(parent) {}

KeyRouter *KeyRouter::instance()
{
    // The application object must exist before the first call, since it receives the filter. It
    // also owns the router, so the pointer is good only as long as the application lives.
    static KeyRouter *router = [] {
        auto *r = new KeyRouter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(r);
        return r;
    }();
    return router;
}

KeyRouter::Id KeyRouter::add(Handler handler)
{
    // Ids count up and are not reused, so removing one twice cannot hit a later handler.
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
    // Because of the copy, a handler removed during this pass is still called, and one added waits
    // for the next event.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if (it->handler(event)) {
            return true;
        }
    }
    return false;
}

bool KeyRouter::isBackKey(int key, Qt::KeyboardModifiers modifiers, bool inTextField)
{
    // Left on the numeric keypad with Alt arrives as Alt plus the keypad flag; without this mask
    // it would not equal plain Alt.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Back:
        return mods == Qt::NoModifier;
    case Qt::Key_Left:
        return mods == Qt::AltModifier;
    case Qt::Key_Backspace:
        return mods == Qt::NoModifier && !inTextField;
    default:
        return false;
    }
}

bool KeyRouter::isBackKey(const QKeyEvent *event)
{
    // Releases answer false, so one keystroke does not go back twice.
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    // Qt Quick's text inputs, and anything else that takes typed text.
    const QObject *focus = QGuiApplication::focusObject();
    const bool inTextField =
        focus != nullptr && (focus->inherits("QQuickTextInput") ||
                             focus->inherits("QQuickTextEdit") || focus->inherits("QLineEdit"));
    return isBackKey(event->key(), event->modifiers(), inTextField);
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonRelease) &&
        qobject_cast<QWindow *>(watched) != nullptr &&
        static_cast<QMouseEvent *>(event)->button() == Qt::BackButton) {
        const auto type =
            event->type() == QEvent::MouseButtonPress ? QEvent::KeyPress : QEvent::KeyRelease;
        // This event lives on the stack, so handlers must not keep the pointer.
        QKeyEvent key(type, Qt::Key_Back, Qt::NoModifier);
        if (dispatch(&key)) {
            return true;
        }
    }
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
