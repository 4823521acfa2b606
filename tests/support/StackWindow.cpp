#include "StackWindow.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QTest>

namespace quillar::test {

StackWindow::~StackWindow()
{
    close();
}

QString StackWindow::open(QSize size)
{
    close();
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport Quillar\n"
                      "NavigationStack { initialItem: Item { objectName: \"base\" } }",
                      QUrl(QStringLiteral("qrc:/test/Stack.qml")));
    // Null when the QML fails to load or its root is no QQuickItem; the engine then stays until
    // the next close().
    m_stack.reset(qobject_cast<QQuickItem *>(component.create()));
    if (!m_stack) {
        return component.errorString();
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(size);
    // This sets only the visual parent: m_stack still owns the item.
    m_stack->setParentItem(m_window->contentItem());
    m_stack->setSize(size);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        return QStringLiteral("the window was not exposed");
    }
    m_window->requestActivate();
    m_navigator = std::make_unique<StackNavigator>();
    m_navigator->attach(m_stack.get());
    return {};
}

void StackWindow::close()
{
    if (m_navigator) {
        // As when the app quits: the screens still open close, and every push that waited on a
        // screen (closed now or just before, its resume still queued) finishes, so nothing
        // stays suspended once the window is gone.
        if (Navigator::instance() == m_navigator.get()) {
            Navigator::setInstance(nullptr);
        }
        m_navigator->closeAll();
        QCoreApplication::sendPostedEvents();
    }
    m_stack.reset();
    dropNavigator();
    // Drawn in software, hidden first (see ViewHarness's destructor).
    if (m_window && m_window->isVisible() &&
        m_window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        m_window->hide();
        QTest::qWait(50);
    }
    m_window.reset();
    m_engine.reset();
}

void StackWindow::dropNavigator()
{
    // Another navigator set as the instance meanwhile is left in place.
    if (m_navigator && Navigator::instance() == m_navigator.get()) {
        Navigator::setInstance(nullptr);
    }
    m_navigator.reset();
}

int StackWindow::depth() const
{
    return m_stack ? m_stack->property("depth").toInt() : 0;
}

QQuickItem *StackWindow::top() const
{
    return m_stack ? m_stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

bool StackWindow::busy() const
{
    return m_stack && m_stack->property("busy").toBool();
}

} // namespace quillar::test
