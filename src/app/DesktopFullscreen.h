#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// Whether the window is in full screen, as last confirmed, and the count of
// full-screen requests that orders overlapping requests. Listeners hear of a
// change only when the value really changes.
class DesktopFullscreen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY changed)
public:
    static DesktopFullscreen *instance();

    [[nodiscard]] bool value() const { return m_value; }
    void set(bool value);

    [[nodiscard]] int requestCount() const { return m_requests; }
    int raiseRequestCount() { return ++m_requests; }

signals:
    void changed(bool value);

private:
    using QObject::QObject;
    bool m_value = false;
    int m_requests = 0;
};

// The one routine that changes the window's full-screen state: asks the window
// and, when it has accepted and no later request was made meanwhile, records
// the new state. A refused request throws to the caller and changes nothing.
QCoro::Task<> setDesktopFullScreen(bool fullScreen);

// Starts setDesktopFullScreen without waiting; a refusal is only logged.
void requestDesktopFullScreen(bool fullScreen);

} // namespace quillar
