// The account menu and page in a real window, following the session.
#include "HttpFixture.h"
#include "Replies.h"
#include "ScreenPixels.h"
#include "service/ServiceConfig.h"
#include "TestScope.h"
#include "TestSession.h"
#include "ViewHarness.h"

#include <QQuickWindow>
#include <QTest>

using namespace quillar;
using namespace quillar::test;

namespace {

// Only the menu is on the screen, so a text found by name belongs to the menu and not to a page
// around it.
const QByteArray kMenu = "import QtQuick\n"
                         "import Quillar\n"
                         "Rectangle { color: \"black\"\n"
                         "  AccountMenu { anchors.top: parent.top; anchors.right: parent.right;"
                         " anchors.margins: 18 } }\n";

// The first match, or null when nothing has that name, which lets callers wait for an item to
// appear.
QQuickItem *named(ViewHarness &h, const QString &name)
{
    // Popups live in the window's overlay, not under the root item.
    const auto items = itemsNamed(h.view()->contentItem(), name);
    return items.isEmpty() ? nullptr : items.first();
}

// Clicks the middle of the item, mapped to window coordinates so that nesting and offsets do not
// matter. The item must exist.
void click(ViewHarness &h, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(h.view(), Qt::LeftButton, {}, centre.toPoint());
}

// Opens the account menu and waits until it has finished opening.
void openMenu(ViewHarness &h)
{
    // Looked up through the object tree, which reaches the popup even while it is closed. The
    // popup may still be closing after an earlier click on one of its items, so the button is
    // pressed only once it is hidden. A failed check here returns from this helper, not from the
    // test that called it.
    QObject *popup = h.root()->findChild<QObject *>("account-popup");
    QVERIFY(popup != nullptr);
    QTRY_VERIFY(!popup->property("visible").toBool());
    click(h, named(h, "User account"));
    QTRY_VERIFY(popup->property("opened").toBool());
}

// The keys go to whatever has the focus, so the field has to be clicked first.
void type(ViewHarness &h, const char *text)
{
    for (const char *c = text; *c != 0; ++c) {
        QTest::keyClick(h.view(), *c);
    }
}

// Tells which of the three items are present. The result follows the order of the candidates, so
// comparing it says nothing about their order on the screen.
QStringList menuItems(ViewHarness &h)
{
    QStringList texts;
    for (const QString &candidate : {QStringLiteral("Sign in or register"),
                                     QStringLiteral("Account"), QStringLiteral("Sign out")}) {
        if (named(h, candidate) != nullptr) {
            texts << candidate;
        }
    }
    return texts;
}

} // namespace

// Drives the real QML with mouse and keys against a local HTTP fixture, so both the window and the
// requests can be checked. init() gives each test a reset fixture, a new session and a new scope.
class AccountViewTest : public QObject
{
    Q_OBJECT
    HttpFixture server;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<TestScope> scope;

private slots:
    void initTestCase() { useAppStyle(); }
    void init()
    {
        server.reset();
        // Signing out from the menu or the page calls this, so an answer is set up for all tests.
        server.on("POST", "/api/v1/auth/logout", FixtureResponse::json("{}"));
        // Set before any sign-in, because a stored session is tied to the origin it was made for.
        ServiceConfig::setOrigin(server.origin());
        session = std::make_unique<TestSession>();
        scope = std::make_unique<TestScope>();
    }
    void cleanup()
    {
        scope.reset();
        session.reset();
    }

    // The header and items are those of the session when the menu opens; the
    // button's figure follows the session.
    void menuFollowsTheSession_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: signed out
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("icon");
        QTest::newRow("signed out") << QByteArray() << "Quillar account" << QString()
                                    << QStringList{"Sign in or register"} << "person_outline";
        QTest::newRow("Ann") << reply("signed-in") << "Ann"
                             << "ann@example.com" << QStringList{"Account", "Sign out"} << "person";
        // With no name, userName() falls back to the e-mail, which becomes the header and leaves
        // the detail empty.
        QTest::newRow("no name") << QByteArray(R"({"token":"T","user":{"email":"bo@example.com"}})")
                                 << "bo@example.com" << QString()
                                 << QStringList{"Account", "Sign out"} << "person";
    }
    void menuFollowsTheSession()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, header);
        QFETCH(QString, detail);
        QFETCH(QStringList, items);
        QFETCH(QString, icon);
        ViewHarness h({480, 420});
        QVERIFY(h.loadQml(kMenu));
        auto *figure = h.find("account-button-icon");
        QVERIFY(figure != nullptr);
        // The menu is loaded while signed out, so the change of figure after signing in can only
        // come from the session's signal.
        QCOMPARE(figure->property("name").toString(), QString("person_outline"));
        if (!answer.isEmpty()) {
            QVERIFY(TestSession::signIn(answer));
        }
        QTRY_COMPARE(figure->property("name").toString(), icon); // live, without reopening

        openMenu(h);
        QTRY_VERIFY(named(h, header) != nullptr);
        if (!detail.isEmpty()) {
            QVERIFY(named(h, detail) != nullptr);
        }
        QCOMPARE(menuItems(h), items);
        // Applies to the row without a name: the e-mail is already the header and must not appear
        // again as the detail line.
        if (detail.isEmpty() && !answer.isEmpty()) {
            QCOMPARE(itemsNamed(h.view()->contentItem(), header).size(), 1); // not twice
        }
    }

    // The items do their work: sign in pushes the form, Account the page, Sign
    // out ends the session (and the figure turns back into the outline).
    void itemsAct()
    {
        ViewHarness h({480, 420});
        QVERIFY(h.loadQml(kMenu));
        openMenu(h);
        click(h, named(h, "Sign in or register"));
        // The list of pushed screens keeps those already closed, so the account page further down
        // brings the count to 2, not back to 1.
        QTRY_COMPARE(scope->navigator.pushed.size(), 1);
        QCOMPARE(scope->navigator.pushed.last().screen, QString("AuthScreen"));
        scope->navigator.closeTop();

        // Hands the answer straight to the session; the form is not filled in here.
        QVERIFY(TestSession::signIn(reply("signed-in")));
        openMenu(h);
        click(h, named(h, "Account"));
        QTRY_COMPARE(scope->navigator.pushed.size(), 2);
        QCOMPARE(scope->navigator.pushed.last().screen, QString("AccountScreen"));
        scope->navigator.closeTop();

        openMenu(h);
        click(h, named(h, "Sign out"));
        QTRY_VERIFY(!Session::instance()->signedIn());
        // No wait is needed: logout() tells the service before it forgets the token, so once
        // signedIn() is false the request has been made.
        QCOMPARE(server.requestCount("/api/v1/auth/logout"), 1);
        QTRY_COMPARE(h.find("account-button-icon")->property("name").toString(),
                     QString("person_outline"));
    }

    // The page: the avatar letter (upper case), the membership, and the form
    // when nobody is signed in.
    void accountPage_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("membership");
        // The lower-case "ann" shows that the letter is upper-cased, and any membership that is
        // not null counts as active.
        QTest::newRow("member")
            << QByteArray(
                   R"({"token":"T","user":{"name":"ann","email":"a@x.io","membership":{"plan":"demo"}}})")
            << "A"
            << "Premium active";
        // A role other than "admin" grants nothing by itself.
        QTest::newRow("no membership")
            << QByteArray(R"({"token":"T","user":{"name":"Ann","role":"user"}})") << "A"
            << "Membership required";
        // The admin role is enough without a membership; with no name the letter falls back to
        // "Q".
        QTest::newRow("admin without a name")
            << QByteArray(R"({"token":"T","user":{"role":"admin"}})") << "Q"
            << "Premium active";
    }
    void accountPage()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, letter);
        QFETCH(QString, membership);
        // Signed in before the page is loaded, since without a session the same page shows the
        // form.
        QVERIFY(TestSession::signIn(answer));
        ViewHarness h({900, 800});
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/AccountScreen.qml")));
        // Waits for the first text only; the others belong to the same page and are checked at
        // once.
        QTRY_VERIFY(named(h, membership) != nullptr);
        QVERIFY(named(h, letter) != nullptr);
        QVERIFY(named(h, "My List") != nullptr);

        click(h, named(h, "Sign out"));
        QTRY_VERIFY(!Session::instance()->signedIn());
        QTRY_COMPARE(scope->navigator.popped.size(), 1); // the page closes itself
    }

    void accountPageSignedOutIsTheForm()
    {
        ViewHarness h({900, 800});
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/AccountScreen.qml")));
        // The same QML file as in accountPage(), but with nobody signed in. The wait covers the
        // form as a whole, so the fields are then looked up directly.
        QTRY_VERIFY(named(h, "Welcome back") != nullptr);
        QVERIFY(named(h, "Email address") != nullptr);
        QVERIFY(named(h, "Password") != nullptr);
        QVERIFY(named(h, "Show password") != nullptr);
    }

    // Typing in the real form and pressing Enter in the password field sends
    // what was typed; the eye shows the password.
    void typingAndEnterInThePassword()
    {
        // A refusal keeps the form open, so the service's message can be looked for in it
        // afterwards.
        server.on("POST", "/api/v1/auth/login",
                  FixtureResponse::json(R"({"error":{"message":"Wrong password."}})", 401));
        ViewHarness h({900, 800});
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/AuthScreen.qml")));
        click(h, named(h, "Email address"));
        type(h, " ann@example.com ");
        click(h, named(h, "Password"));
        // The space inside the password must survive, while those around the e-mail must not; the
        // request body below shows both.
        type(h, "se cret");
        click(h, named(h, "Show password"));
        QTRY_VERIFY(named(h, "Hide password") != nullptr);
        // The click on the eye may have taken the focus, so the field is clicked again for Return
        // to reach it.
        click(h, named(h, "Password"));
        QTest::keyClick(h.view(), Qt::Key_Return);
        QTRY_COMPARE(server.requestCount("/api/v1/auth/login"), 1);
        // Compared byte for byte, so the order of the fields and the compact form count as well.
        QCOMPARE(server.requests("/api/v1/auth/login").first().body,
                 QByteArray(R"({"email":"ann@example.com","password":"se cret"})"));
        QTRY_VERIFY(named(h, "Wrong password.") != nullptr);
        // The form is still there to try again.
        QVERIFY(named(h, "Sign in") != nullptr);
    }

    // The red glow from the top right is on the screen: the window's top right corner is red
    // over the screen's dark blue, its bottom left corner is not.
    void signInGlowOnTheScreen()
    {
        ViewHarness h({900, 800});
        QVERIFY(h.load(QUrl("qrc:/qt/qml/Quillar/AuthScreen.qml")));
        QTRY_VERIFY(named(h, "Welcome back") != nullptr);
        const QRect window = ScreenPixels::placeOf(h.view());
        // Without a place on the screen there are no pixels to read, so the test stops here.
        QVERIFY(!window.isEmpty());
        // The mean of red minus blue over all pixels: (120, 20, 40) adds 80, (10, 12, 30) takes
        // away 20. A null image gives 0 instead of dividing by zero, and 0 is too low for the top
        // right corner, so the wait goes on.
        const auto redness = [](const QImage &image) {
            double sum = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    sum += qRed(p) - qBlue(p);
                }
            }
            return image.isNull() ? 0.0 : sum / (image.width() * image.height());
        };
        const QSize corner(60, 60);
        // Declared outside the condition so that the failure message can show the last readings.
        double topRight = 0;
        double bottomLeft = 0;
        // The comma operators make every retry read both corners afresh before the comparison, as
        // the glow may take a few frames to appear. QRect::topRight() is the last column inside
        // the window, hence the width minus one: with that column at 999 the square covers 940 to
        // 999.
        QTRY_VERIFY2((topRight = redness(ScreenPixels::read(
                          QRect(window.topRight() - QPoint(corner.width() - 1, 0), corner))),
                      bottomLeft = redness(ScreenPixels::read(
                          QRect(window.bottomLeft() - QPoint(0, corner.height() - 1), corner))),
                      topRight > 40 && bottomLeft < 5),
                     qPrintable(QStringLiteral("red over blue: top right %1, bottom left %2")
                                    .arg(topRight)
                                    .arg(bottomLeft)));
    }
};

// Supplies main() with the application object the windows need.
QTEST_MAIN(AccountViewTest)
#include "tst_account_view.moc"
