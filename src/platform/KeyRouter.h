#pragma once

#include <functional>
#include <QObject>
#include <vector>

class QKeyEvent;

namespace quillar {

// App-wide keyboard handlers. Installed as an event filter on the application,
// it offers every key press and release to its handlers once, whichever control
// has the focus; a handler answers whether it handled the key, and a handled key
// goes no further. The newest handler is asked first. A press of the mouse's
// back button is offered to them as a press of Qt::Key_Back.
class KeyRouter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<bool(QKeyEvent *)>;
    using Id = int;

    static KeyRouter *instance();

    Id add(Handler handler);
    void remove(Id id);

    // Offers the event to the handlers directly (also used by tests).
    bool dispatch(QKeyEvent *event);

    // Whether a key press means "go back": the Back key (and so the mouse's
    // back button), Alt+Left, and Backspace outside a text field.
    static bool isBackKey(int key, Qt::KeyboardModifiers modifiers, bool inTextField);
    // The same for an event, the text field being the focused object's.
    static bool isBackKey(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyRouter(QObject *parent = nullptr);
    struct Entry
    {
        Id id;
        Handler handler;
    };
    std::vector<Entry> m_handlers;
    Id m_next = 1;
};

} // namespace quillar
