#pragma once

#include "platform/KeyRouter.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// The keys that go back, for a screen on the navigation stack: while its
// screen (the item it is declared in) is the stack's current screen, a back
// key (KeyRouter::isBackKey: Alt+Left, Backspace outside a text field, the
// Back key, the mouse's back button) emits `triggered`, which the screen
// binds to what its own back control does.
class ScreenBack : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    explicit ScreenBack(QObject *parent = nullptr);
    ~ScreenBack() override;

    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The screen this belongs to is the current one of its stack (or stands
    // on no stack at all, as in a test window).
    [[nodiscard]] bool isCurrent() const;

    // The key handler: answers whether it went back.
    bool key(QKeyEvent *event);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void enabledChanged();
    void triggered();

private:
    bool m_enabled = true;
    KeyRouter::Id m_handler = 0;
};

} // namespace quillar
