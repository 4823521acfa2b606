// Text from the service or the user is shown as plain text: a name holding
// markup (bold, a red font, a remote image) is drawn as the characters it is
// made of, and the image it names is never fetched.
#include "FakeNavigator.h"
#include "HttpFixture.h"
#include "Replies.h"
#include "service/MediaItem.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestSession.h"
#include "ViewHarness.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

const QString kImagePath = QStringLiteral("/evil.png");

// The visible text items under `root` (popups included when `root` is the
// window's content item) whose text contains `part`.
QList<QQuickItem *> textsContaining(QQuickItem *root, const QString &part)
{
    QList<QQuickItem *> found;
    const QList<QQuickItem *> items = treeItems(root, Walk::VisibleOnly);
    for (QQuickItem *item : items) {
        if (item->inherits("QQuickText") && item->property("text").toString().contains(part)) {
            found.append(item);
        }
    }
    return found;
}

} // namespace

class PlainTextTest : public QObject
{
    Q_OBJECT

    HttpFixture m_server;
    std::unique_ptr<TestSession> m_session;
    FakeNavigator m_navigator;

    [[nodiscard]] QString hostileName() const
    {
        return QStringLiteral("<b>Bold</b> <font color=red>Red</font> <img src=\"%1%2\">")
            .arg(m_server.origin().toString(), kImagePath);
    }

private slots:
    void initTestCase()
    {
        useAppStyle();
        ServiceConfig::setOrigin(m_server.origin());
        m_session = std::make_unique<TestSession>();
        Navigator::setInstance(&m_navigator);
    }
    void cleanupTestCase()
    {
        Navigator::setInstance(nullptr);
        TestSession::signOut();
    }

    void markupStaysText_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<bool>("openMenu");
        QTest::addColumn<int>("least"); // text items expected to show the name
        QTest::newRow("account menu")
            << QByteArray("import QtQuick\nimport Quillar\nRectangle { color: \"black\"\n"
                          "  AccountMenu { anchors.top: parent.top; anchors.right: parent.right }"
                          " }\n")
            << true << 2;
        QTest::newRow("account page")
            << QByteArray("import QtQuick\nimport Quillar\nAccountScreen {}\n") << false << 2;
        QTest::newRow("card") << QByteArray("import QtQuick\nimport Quillar\n"
                                            "Item { MediaCard { item: hostile } }\n")
                              << false << 1;
        QTest::newRow("detail page")
            << QByteArray("import QtQuick\nimport Quillar\nDetailScreen { item: hostile }\n")
            << false << 2;
    }
    void markupStaysText()
    {
        QFETCH(QByteArray, qml);
        QFETCH(bool, openMenu);
        QFETCH(int, least);
        const QString name = hostileName();
        m_server.reset();
        m_server.on("GET", kImagePath, FixtureResponse::text("GIF89a", "image/gif"));
        m_server.on("GET", "/api/v1/movies/77",
                    FixtureResponse::json(
                        envelope(QJsonObject{{"id", 77}, {"title", name}, {"overview", name}})));
        m_server.on("GET", "/api/v1/movies", FixtureResponse::json(envelope(QJsonArray{})));

        // The user's name and e-mail as the service gave them.
        const QJsonObject answer{
            {"token", "T"},
            {"user", QJsonObject{{"name", name}, {"email", name + "@example.com"}}}};
        QCoro::waitFor(Session::instance()->accept(answer));
        QVERIFY(Session::instance()->signedIn());

        MediaItem item;
        item.id = 77;
        item.type = "movie";
        item.title = name;
        item.overview = name;
        ViewHarness h({1280, 800});
        h.view()->rootContext()->setContextProperty("hostile", QVariant::fromValue(item));
        QVERIFY(h.loadQml(qml));
        if (openMenu) {
            auto *button = h.find<QQuickItem>("account-button");
            QVERIFY(button);
            const QPointF centre =
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(h.view(), Qt::LeftButton, {}, centre.toPoint());
            QObject *popup = h.root()->findChild<QObject *>("account-popup");
            QVERIFY(popup);
            QTRY_VERIFY(popup->property("opened").toBool());
        }

        QTRY_VERIFY(
            textsContaining(h.view()->contentItem(), QStringLiteral("<b>Bold</b>")).size() >=
            least);
        const QList<QQuickItem *> shown =
            textsContaining(h.view()->contentItem(), QStringLiteral("<b>Bold</b>"));
        for (QQuickItem *text : shown) {
            QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
            // Laid out as plain text, the markup's characters take their room
            // (as rich text only "Bold Red" and an image would).
            const QString shownText = text->property("text").toString();
            const QFontMetricsF metrics(text->property("font").value<QFont>());
            QVERIFY2(text->implicitWidth() >= 0.9 * metrics.horizontalAdvance(shownText),
                     qPrintable(shownText));
        }
        // Give a rich-text label every chance to fetch its image.
        QTest::qWait(300);
        QCOMPARE(m_server.requestCount(kImagePath), 0);
    }
};

QTEST_MAIN(PlainTextTest)
#include "tst_plaintext.moc"
