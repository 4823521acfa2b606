#pragma once

#include <functional>
#include <QObject>
#include <vector>

class QKeyEvent;

namespace quillar {

// App-wide keyboard handlers. Installed as an event filter on the application,
// it offers every key press and release to its handlers once, whichever control
// has the focus; a handler answers whether it handled the key, and a handled key
// goes no further. The newest handler is asked first.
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
