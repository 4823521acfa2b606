#pragma once

// A real window for the views of the "Quillar" module: a QQuickView with the
// module's import path and the app's Material style, showing one QML file or
// a snippet of QML. Shared by every view test.
#include <memory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

namespace quillar::test {

inline void useAppStyle()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

class ViewHarness
{
public:
    ViewHarness(const ViewHarness &) = delete;
    ViewHarness &operator=(const ViewHarness &) = delete;
    // Drawn in software, the window is hidden and its render thread given a moment to go back to
    // sleep before the window goes (see AppHost's destructor: Qt's threaded software render loop
    // can otherwise hang in the window's destruction).
    ~ViewHarness()
    {
        if (m_view && m_view->isVisible() &&
            m_view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
            m_view->hide();
            QTest::qWait(50);
        }
    }

    explicit ViewHarness(QSize size = {1280, 800})
    {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setColor(Qt::black);
        m_view->resize(size);
    }

    // Loads `url` (for example qrc:/qt/qml/Quillar/BrowseScreen.qml) and shows it.
    bool load(const QUrl &url)
    {
        m_view->setSource(url);
        return show();
    }

    // Loads a snippet; it must import what it uses.
    bool loadQml(const QByteArray &qml)
    {
        m_component = std::make_unique<QQmlComponent>(m_view->engine());
        m_component->setData(qml, QUrl(QStringLiteral("qrc:/test/Snippet.qml")));
        if (m_component->isError()) {
            qWarning().noquote() << m_component->errorString();
            return false;
        }
        auto *item = qobject_cast<QQuickItem *>(m_component->create(m_view->rootContext()));
        if (item == nullptr) {
            qWarning().noquote() << m_component->errorString();
            return false;
        }
        m_view->setContent(QUrl(), m_component.get(), item);
        return show();
    }

    [[nodiscard]] QQuickView *view() const { return m_view.get(); }
    [[nodiscard]] QQuickItem *root() const { return m_view->rootObject(); }

    template<typename T = QQuickItem> T *find(const QString &objectName) const
    {
        return root() != nullptr ? root()->findChild<T *>(objectName) : nullptr;
    }

    void resize(int width, int height) { m_view->resize(width, height); }

private:
    bool show()
    {
        if (m_view->status() == QQuickView::Error || root() == nullptr) {
            for (const QQmlError &e : m_view->errors()) {
                qWarning().noquote() << e.toString();
            }
            return false;
        }
        m_view->show();
        m_view->requestActivate();
        return QTest::qWaitForWindowExposed(m_view.get()) &&
               QTest::qWaitForWindowActive(m_view.get());
    }

    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<QQmlComponent> m_component;
};

// Which items treeItems() takes.
enum class Walk
{
    All,         // every item
    VisibleOnly, // a hidden item and everything under it left out
};

// The items of the visual tree from `root` down, `root` first and each item before the items
// under it (items made by views and repeaters have no QObject parent, so findChildren() would
// miss them). Empty for a null root.
QList<QQuickItem *> treeItems(QQuickItem *root, Walk walk = Walk::All);

// The visible items under `root` whose accessible name is `name`.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name);

} // namespace quillar::test
