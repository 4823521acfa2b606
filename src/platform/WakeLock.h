#pragma once

#include <QObject>
#include <QString>

namespace quillar {

// Keeps the display from sleeping (no screen saver, no display sleep) while held. The launcher
// installs the platform's implementation; where none is available there is no instance and
// nothing is kept awake.
//
// Every acquire() is matched by one release(): the display is kept awake while any holder
// (a player screen, say) still holds it, so one screen letting go while the next one plays
// does not let the display sleep. Both return at once; the platform may be asked
// asynchronously, and isHeld() says what it granted so far.
class WakeLock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~WakeLock() override = default;

    // `reason` is shown by desktops that list what keeps the display awake.
    void acquire(const QString &reason);
    void release();
    // How many holders hold the lock.
    [[nodiscard]] int holders() const { return m_holders; }
    // Whether the platform currently keeps the display awake for this application.
    [[nodiscard]] virtual bool isHeld() const = 0;

    static WakeLock *instance();
    // The installed lock (not owned); null uninstalls.
    static void setInstance(WakeLock *lock);

Q_SIGNALS:
    void heldChanged(bool held);

protected:
    // The first holder came, and the last one went.
    virtual void engage(const QString &reason) = 0;
    virtual void disengage() = 0;

private:
    int m_holders = 0;
};

} // namespace quillar
