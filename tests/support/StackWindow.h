#pragma once

// The app's navigation stack (NavigationStack.qml, with a plain base item) in a real window,
// with a StackNavigator over it: what the navigator and the screens opened through it are
// tested in.

#include "app/StackNavigator.h"

#include <memory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>

namespace quillar::test {

class StackWindow
{
public:
    StackWindow() = default;
    // Closes what open() made (see close()).
    ~StackWindow();
    StackWindow(const StackWindow &) = delete;
    StackWindow &operator=(const StackWindow &) = delete;

    // Makes the engine and the stack, shows the window at `size` and attaches the navigator;
    // answers an empty text, or why it failed. The engine is made first, so a caller can give it
    // image providers (engine()) before the first screen is pushed.
    QString open(QSize size);
    // The screens close first as they do when the app quits (their pushes finish), then the
    // stack, the navigator, the window and the engine go.
    // The navigator stops being the app's (Navigator::instance()) if it was.
    void close();
    // Destroys only the stack (and the screens on it), or only the navigator: for tests of what
    // either one's going does to the other.
    void dropStack() { m_stack.reset(); }
    void dropNavigator();

    [[nodiscard]] QQmlEngine *engine() const { return m_engine.get(); }
    [[nodiscard]] QQuickWindow *window() const { return m_window.get(); }
    [[nodiscard]] QQuickItem *stack() const { return m_stack.get(); }
    [[nodiscard]] StackNavigator *navigator() const { return m_navigator.get(); }

    [[nodiscard]] int depth() const;
    [[nodiscard]] QQuickItem *top() const; // the stack's current screen
    [[nodiscard]] bool busy() const;       // a transition runs

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_stack;
    std::unique_ptr<StackNavigator> m_navigator;
};

} // namespace quillar::test
