// Quillar in the user's language, against the local service in a real window:
// - with a pseudo-translation that turns every text of the sources into ⟦text⟧, each screen
//   shows no text of its own unmarked (a text left out of translation shows as it is);
// - the German translation holds every text of the sources, finished, with the same
//   placeholders; the German home, detail and player screens show it, with German numbers,
//   and its texts fit their places at the minimum window size;
// - the language follows QUILLAR_LANGUAGE, else LC_ALL, LC_MESSAGES, LANG; without a
//   translation every text and number stays English (United States).
#include "account/AuthScreenState.h"
#include "app/Language.h"
#include "archive/RemoteArchiveState.h"
#include "browse/BrowseScreenState.h"
#include "browse/DetailScreenState.h"
#include "browse/HomeState.h"
#include "browse/PersonScreenState.h"
#include "playback/LiveChannel.h"
#include "playback/PlayerRequest.h"
#include "playback/PlayerScreenState.h"
#include "PlayerTestSupport.h"
#include "service/Api.h"
#include "service/CatalogApi.h"
#include "service/MediaItem.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"
#include "ServiceControl.h"
#include "TestScope.h"
#include "TestService.h"
#include "TestSession.h"

#include <algorithm>
#include <functional>
#include <QAccessible>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

using namespace quillar;
using namespace quillar::test;

namespace {

const QSize kMinimumWindow{960, 600};
const QString kOpen = QStringLiteral("\u27E6");
const QString kClose = QStringLiteral("\u27E7");

// One module screen in a real window, made with its initial properties.
class Screen
{
public:
    Screen(const QString &name, const QVariantMap &properties, QSize size = kMinimumWindow)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine,
                                QUrl(QStringLiteral("qrc:/qt/qml/Quillar/%1.qml").arg(name)));
        m_root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!m_root) {
            qWarning().noquote() << component.errorString();
            return;
        }
        m_window.resize(size);
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(size);
        m_window.show();
    }
    ~Screen() { m_root.reset(); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    [[nodiscard]] QQuickItem *root() const { return m_root.get(); }
    template<typename T> T *state() const { return m_root ? m_root->findChild<T *>() : nullptr; }
    [[nodiscard]] QQuickItem *item(const QString &objectName) const
    {
        return m_root ? m_root->findChild<QQuickItem *>(objectName) : nullptr;
    }

    // Every shown item of the window, popups included (delegates of views have no QObject
    // parent, so they are only found as child items).
    [[nodiscard]] QList<QQuickItem *> shownItems() const
    {
        QList<QQuickItem *> list;
        QList<QQuickItem *> pending{m_window.contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            if (!item->isVisible() || item->opacity() <= 0) {
                continue;
            }
            list.append(item);
            pending.append(item->childItems());
        }
        return list;
    }

    // What the shown items say: their texts (not what the user typed, not icon ligatures),
    // placeholders, and accessible names and descriptions.
    [[nodiscard]] QStringList texts() const
    {
        QStringList list;
        for (QQuickItem *item : shownItems()) {
            if (item->inherits("QQuickText") &&
                item->property("font").value<QFont>().family() != QLatin1String("Material Icons")) {
                list << item->property("text").toString();
            }
            const QVariant placeholder = item->property("placeholderText");
            if (placeholder.isValid()) {
                list << placeholder.toString();
            }
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item)) {
                list << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
            }
        }
        list.removeAll(QString());
        list.removeDuplicates();
        return list;
    }

    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&m_window, Qt::LeftButton, {}, centre.toPoint());
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

// Removes every translator this test (or installTranslation) installed.
void removeTranslators()
{
    const auto translators = QCoreApplication::instance()->findChildren<QTranslator *>();
    for (QTranslator *t : translators) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void collectStrings(const QJsonValue &value, QSet<QString> &into)
{
    if (value.isString()) {
        into.insert(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue &v : value.toArray()) {
            collectStrings(v, into);
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            collectStrings(it.value(), into);
        }
    }
}

// Every text the service gave the screens so far: the strings of the answers to the GET
// requests the service logged (asked again), and the signed-in user's record.
QSet<QString> serviceTexts()
{
    static QHash<QString, QSet<QString>> cache;
    QSet<QString> texts;
    const QString prefix = QStringLiteral("/api/v1");
    for (const QString &request : loggedRequests(testServiceOrigin(), prefix)) {
        if (!request.startsWith(QLatin1String("GET "))) {
            continue;
        }
        const QString path = request.mid(4 + prefix.size());
        if (!cache.contains(path)) {
            QSet<QString> strings;
            try {
                collectStrings(QCoro::waitFor(Api::get(path)), strings);
            } catch (const std::exception &) {
                // A request that fails now gave the screen nothing to show either.
            }
            cache.insert(path, strings);
        }
        texts.unite(cache.value(path));
    }
    const Session *session = Session::instance();
    texts << session->userName() << session->userEmail() << session->avatarLetter();
    texts << QStringLiteral("Quillar"); // the name of the app is never translated
    return texts;
}

// What is left of `text` once every marked (translated) part and every text of the service (of
// two characters or more, or the whole text) is taken out: a letter left over belongs to a text
// that was never translated.
QString unmarkedPart(QString text, const QList<QString> &service)
{
    static const QRegularExpression marked(QStringLiteral("\u27E6[^\u27E6\u27E7]*\u27E7"));
    if (service.contains(text)) {
        return {};
    }
    for (;;) {
        const QString before = text;
        text.replace(marked, QStringLiteral(" "));
        if (text == before) {
            break;
        }
    }
    for (const QString &s : service) {
        if (s.size() >= 2) {
            text.replace(s, QStringLiteral(" "));
        }
    }
    const bool letters =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    return letters ? text.simplified() : QString();
}

// The messages of a Linguist file: "context|source" -> the translations (one per plural form;
// none when unfinished or empty).
QHash<QString, QStringList> readTs(const QString &path)
{
    QHash<QString, QStringList> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    QStringList forms;
    bool unfinished = false;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                source.clear();
                forms.clear();
                unfinished = false;
                numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            } else if (name == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                const auto type = xml.attributes().value(QLatin1String("type"));
                unfinished = type == QLatin1String("unfinished") ||
                             type == QLatin1String("vanished") || type == QLatin1String("obsolete");
                if (!numerus) {
                    forms << xml.readElementText();
                }
            } else if (name == QLatin1String("numerusform")) {
                forms << xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            forms.removeAll(QString());
            messages.insert(context + QLatin1Char('|') + source,
                            unfinished ? QStringList() : forms);
        }
    }
    return messages;
}

// The placeholders of a text: %1 to %99 and %n, with %L1 and %Ln counted as %1 and %n.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression arg(QStringLiteral("%L?([0-9]{1,2}|n)"));
    QStringList found;
    for (auto it = arg.globalMatch(text); it.hasNext();) {
        found << it.next().captured(1);
    }
    found.sort();
    return found;
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> m_session;
    std::unique_ptr<FakeFacilities> m_scope;
    EngineRecorder m_engines;

    // Shows `screen` with `properties` once `prepare` has run, waits until `ready` holds and
    // what it says has settled, and answers what it says.
    QStringList settledTexts(Screen &screen, const std::function<bool(Screen &)> &ready)
    {
        if (!QTest::qWaitFor([&] { return ready(screen); }, 30000)) {
            qWarning("the screen did not become ready");
            return {};
        }
        QStringList last = screen.texts();
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(100);
            QStringList now = screen.texts();
            if (now == last) {
                break;
            }
            last = now;
        }
        return last;
    }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QAccessible::setActive(true);
        const QString origin = testServiceOrigin();
        if (origin.isEmpty()) {
            QSKIP("The local service is not running (run through ctest).");
        }
        ServiceConfig::setOrigin(QUrl(origin));
        // The service's texts are read back from its request log: start from a log of this
        // test's own requests and no fault left on by a test before it (asking again what an
        // earlier test stalled would wait for every time-out).
        control(origin, "DELETE", QStringLiteral("/__control/faults"));
        control(origin, "DELETE", QStringLiteral("/__control/requests"));
        m_session = std::make_unique<TestSession>();
    }

    void init()
    {
        TestSession::signOut();
        m_scope = std::make_unique<FakeFacilities>();
        m_engines.install();
        setPollSteps(testServiceOrigin(), 1);
    }
    void cleanup()
    {
        removeTranslators();
        m_engines.uninstall();
        m_scope.reset();
    }

    // Every screen in the pseudo-translation: no text of the app's own is left unmarked.
    void everyScreenIsTranslated_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("destination"); // of the browse screen, -1 for none
        QTest::addColumn<QString>("click");   // an item to click first, by object name
        QTest::addColumn<QString>("marker");  // a translated text that shows once it is ready

        const QList<MediaItem> movies = QCoro::waitFor(CatalogApi().movies());
        const QList<MediaItem> series = QCoro::waitFor(CatalogApi().tv());
        QVERIFY(!movies.isEmpty() && !series.isEmpty());
        const QJsonObject movie =
            QCoro::waitFor(Api::get(QStringLiteral("/movies/%1").arg(movies.first().id)))
                .toObject()
                .value("data")
                .toObject();
        const QString personId = QString::number(
            movie.value("people").toArray().at(0).toObject().value("id").toInteger());
        const QVariantMap none;
        const auto item = [](const MediaItem &m) {
            return QVariantMap{{"item", QVariant::fromValue(m)}};
        };

        QTest::newRow("home") << "BrowseScreen" << none << false << -1 << ""
                              << "Trending now";
        QTest::newRow("movies") << "BrowseScreen" << none << false << 1 << ""
                                << "Page";
        QTest::newRow("movie filters")
            << "BrowseScreen" << none << false << 1 << "archive-filter-button"
            << "Apply filters";
        QTest::newRow("series") << "BrowseScreen" << none << false << 2 << ""
                                << "Page";
        QTest::newRow("series filters")
            << "BrowseScreen" << none << false << 2 << "archive-filter-button"
            << "Apply filters";
        QTest::newRow("live") << "BrowseScreen" << none << false << 3 << ""
                              << "Page";
        QTest::newRow("live filters")
            << "BrowseScreen" << none << false << 3 << "archive-filter-button"
            << "Apply filters";
        QTest::newRow("search") << "BrowseScreen" << none << false << 4 << ""
                                << "Search movies and series";
        QTest::newRow("account menu signed out")
            << "BrowseScreen" << none << false << -1 << "account-button"
            << "Sign in or register";
        QTest::newRow("account menu signed in")
            << "BrowseScreen" << none << true << -1 << "account-button"
            << "Sign out";
        QTest::newRow("movie") << "DetailScreen" << item(movies.first()) << false << -1 << ""
                               << "Cast & crew";
        QTest::newRow("series detail")
            << "DetailScreen" << item(series.first()) << false << -1 << ""
            << "Episodes";
        QTest::newRow("person") << "PersonScreen"
                                << QVariantMap{{"personId", personId}, {"name", QString()}} << false
                                << -1 << ""
                                << "Back";
        QTest::newRow("sign in") << "AuthScreen" << none << false << -1 << ""
                                 << "Welcome back";
        QTest::newRow("register") << "AuthScreen" << none << false << -1 << ""
                                  << "Welcome back";
        QTest::newRow("account") << "AccountScreen" << none << true << -1 << ""
                                 << "Sign out";
        const QList<QJsonObject> channels = QCoro::waitFor(CatalogApi().live(QString()));
        QVERIFY(!channels.isEmpty());
        QTest::newRow("live player")
            << "LiveChannelPlayer"
            << QVariantMap{{"channel", QVariant::fromValue(LiveChannel::of(channels.first()))}}
            << true << -1 << "live-channels"
            << "Close";
        QTest::newRow("player") << "PlayerScreen"
                                << QVariantMap{{"request",
                                                QVariant::fromValue(PlayerRequest::movie(1))}}
                                << true << -1 << ""
                                << "Audio tracks";
    }
    void everyScreenIsTranslated()
    {
        QFETCH(QString, screen);
        QFETCH(QVariantMap, properties);
        QFETCH(bool, signedIn);
        QFETCH(int, destination);
        QFETCH(QString, click);
        QFETCH(QString, marker);

        auto *pseudo = new QTranslator(QCoreApplication::instance());
        QVERIFY(pseudo->load(QStringLiteral(QUILLAR_I18N_DIR "/quillar_pseudo.qm")));
        QVERIFY(QCoreApplication::installTranslator(pseudo));
        if (signedIn) {
            QVERIFY(signInAsDemo());
        }

        Screen shown(screen, properties);
        QVERIFY(shown.root());
        if (destination >= 0) {
            shown.state<BrowseScreenState>()->select(destination);
        }
        if (QTest::currentDataTag() == QLatin1String("register")) {
            shown.state<AuthScreenState>()->switchMode();
            marker = QStringLiteral("Create your account");
        }
        const QString markedText = kOpen + marker;
        const auto showsMarker = [&](Screen &s) {
            const QStringList texts = s.texts();
            return std::any_of(texts.begin(), texts.end(),
                               [&](const QString &t) { return t.startsWith(markedText); });
        };
        if (!click.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(shown.item(click) && shown.item(click)->isVisible() &&
                                         shown.item(click)->isEnabled(),
                                     30000);
            // The archive's filters are ready once its first page is, the channel list once the
            // channel plays.
            QTRY_VERIFY_WITH_TIMEOUT(
                !shown.texts().filter(kOpen + "Page").isEmpty() || destination < 0, 30000);
            if (screen == QLatin1String("LiveChannelPlayer")) {
                QTRY_VERIFY_WITH_TIMEOUT(m_engines.last() != nullptr, 30000);
            }
            shown.click(shown.item(click));
        }
        if (auto *person = shown.state<PersonScreenState>()) {
            QTRY_COMPARE_WITH_TIMEOUT(person->status(), PersonScreenState::Status::Loaded, 30000);
        }
        const QStringList texts = settledTexts(shown, showsMarker);
        QVERIFY2(!texts.isEmpty(), qPrintable("no " + markedText + " on the screen"));

        const QSet<QString> serviceSet = serviceTexts();
        QList<QString> service(serviceSet.begin(), serviceSet.end());
        // Longest first, so a title is taken out before a word of it.
        std::sort(service.begin(), service.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        QStringList unmarked;
        for (const QString &text : texts) {
            const QString left = unmarkedPart(text, service);
            if (!left.isEmpty()) {
                unmarked << QStringLiteral("\"%1\" (of \"%2\")").arg(left, text);
            }
        }
        QVERIFY2(unmarked.isEmpty(),
                 qPrintable("texts shown without a translation: " + unmarked.join(", ")));
    }

    // The German translation holds every text of the sources, finished, every plural form
    // filled, with the placeholders of the English text.
    void germanIsComplete()
    {
        const auto sources = readTs(QStringLiteral(QUILLAR_I18N_DIR "/quillar_sources.ts"));
        const auto german =
            readTs(QStringLiteral(QUILLAR_SOURCE_DIR "/translations/quillar_de.ts"));
        QVERIFY(sources.size() > 100);
        QStringList missing;
        QStringList wrong;
        for (auto it = sources.begin(); it != sources.end(); ++it) {
            const QStringList forms = german.value(it.key());
            if (forms.isEmpty()) {
                missing << it.key();
                continue;
            }
            const QString source = it.key().section(QLatin1Char('|'), 1);
            for (const QString &form : forms) {
                if (placeholders(form) != placeholders(source)) {
                    wrong << it.key() + " -> " + form;
                }
            }
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable("not translated into German (run the update_translations target and "
                            "translate): " +
                            missing.join(", ")));
        QVERIFY2(wrong.isEmpty(), qPrintable("placeholders differ: " + wrong.join(", ")));
    }

    // The language asked for: QUILLAR_LANGUAGE, else the first of LC_ALL, LC_MESSAGES, LANG.
    void requestedLanguage_data()
    {
        QTest::addColumn<QStringList>("environment"); // QUILLAR_LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        QTest::addColumn<QString>("language");
        QTest::newRow("LANG") << QStringList{"", "", "", "de_DE.UTF-8"} << "de_DE.UTF-8";
        QTest::newRow("LC_MESSAGES before LANG")
            << QStringList{"", "", "de_DE.UTF-8", "en_GB.UTF-8"} << "de_DE.UTF-8";
        QTest::newRow("LC_ALL before the others")
            << QStringList{"", "fr_FR.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8"} << "fr_FR.UTF-8";
        QTest::newRow("QUILLAR_LANGUAGE decides")
            << QStringList{"de", "C.UTF-8", "en_US.UTF-8", "en_US.UTF-8"} << "de";
        QTest::newRow("none") << QStringList{"", "", "", ""} << "";
    }
    void requestedLanguage()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, language);
        const char *names[] = {"QUILLAR_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
        QList<QByteArray> saved;
        for (int i = 0; i < 4; ++i) {
            saved << qgetenv(names[i]);
            if (environment.at(i).isEmpty()) {
                qunsetenv(names[i]);
            } else {
                qputenv(names[i], environment.at(i).toUtf8());
            }
        }
        const QString chosen = quillar::requestedLanguage();
        for (int i = 0; i < 4; ++i) {
            if (saved.at(i).isNull()) {
                qunsetenv(names[i]);
            } else {
                qputenv(names[i], saved.at(i));
            }
        }
        QCOMPARE(chosen, language);
    }

    // A language with a translation gets its texts and its numbers; any other stays English
    // (United States), "1 titles" included.
    void installsTheTranslation_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("movies");
        QTest::addColumn<QString>("oneTitle");
        QTest::addColumn<QString>("rating");
        const QString english = QStringLiteral("Page 1 of 1 \u00B7 1 titles");
        const QString german = QStringLiteral("Seite 1 von 1 \u00B7 1 Titel");
        QTest::newRow("de_DE.UTF-8") << "de_DE.UTF-8"
                                     << "de_DE"
                                     << "Filme" << german << "6,8";
        QTest::newRow("de") << "de"
                            << "de_DE"
                            << "Filme" << german << "6,8";
        QTest::newRow("de_AT") << "de_AT.UTF-8"
                               << "de_AT"
                               << "Filme" << german << "6,8";
        QTest::newRow("fr_FR") << "fr_FR.UTF-8"
                               << "en_US"
                               << "Movies" << english << "6.8";
        QTest::newRow("C") << "C.UTF-8"
                           << "en_US"
                           << "Movies" << english << "6.8";
        QTest::newRow("POSIX") << "POSIX"
                               << "en_US"
                               << "Movies" << english << "6.8";
        QTest::newRow("none") << ""
                              << "en_US"
                              << "Movies" << english << "6.8";
    }
    void installsTheTranslation()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        QFETCH(QString, movies);
        QFETCH(QString, oneTitle);
        QFETCH(QString, rating);
        QCOMPARE(installTranslation(language).name(), locale);
        QCOMPARE(QLocale().name(), locale);
        QCOMPARE(RemoteArchiveState::tr("Movies"), movies);
        QCOMPARE(
            RemoteArchiveState::tr("Page %1 of %2 · %3 titles", nullptr, 1).arg(1).arg(1).arg(1),
            oneTitle);
        MediaItem item;
        item.year = 2002;
        item.genre = QStringLiteral("War");
        item.rating = 6.8;
        QCOMPARE(item.infoLine(), QStringLiteral("2002  •  War  •  ★ ") + rating);
    }

    // The German home, detail and player screens at the minimum window size: German texts, and
    // none of them wider than its place or cut short.
    void germanScreens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QStringList>("german");
        const QList<MediaItem> movies = QCoro::waitFor(CatalogApi().movies());
        const QList<MediaItem> series = QCoro::waitFor(CatalogApi().tv());
        QVERIFY(!movies.isEmpty() && !series.isEmpty());
        QTest::newRow("home") << "BrowseScreen" << QVariantMap{}
                              << QStringList{"Gerade angesagt", "Filme", "Serien",
                                             "Live-TV",         "Suche", "Benutzerkonto"};
        QTest::newRow("movie") << "DetailScreen"
                               << QVariantMap{{"item", QVariant::fromValue(movies.first())}}
                               << QStringList{"Besetzung & Team", "Abspielen", "Meine Liste",
                                              "Zurück"};
        QTest::newRow("series") << "DetailScreen"
                                << QVariantMap{{"item", QVariant::fromValue(series.first())}}
                                << QStringList{"Besetzung & Team", "Folgen", "Meine Liste"};
        QTest::newRow("player") << "PlayerScreen"
                                << QVariantMap{{"request",
                                                QVariant::fromValue(PlayerRequest::movie(1))}}
                                << QStringList{"Tonspuren", "Untertitel", "Zurück",
                                               "Spulen",    "Lautstärke", "Vollbild (F11)"};
    }
    void germanScreens()
    {
        QFETCH(QString, screen);
        QFETCH(QVariantMap, properties);
        QFETCH(QStringList, german);
        QCOMPARE(installTranslation(QStringLiteral("de_DE.UTF-8")).name(), QStringLiteral("de_DE"));
        QVERIFY(signInAsDemo());
        const auto germanTexts =
            readTs(QStringLiteral(QUILLAR_SOURCE_DIR "/translations/quillar_de.ts"));
        QSet<QString> translations;
        for (const QStringList &forms : germanTexts) {
            for (const QString &form : forms) {
                translations.insert(form);
            }
        }

        Screen shown(screen, properties);
        QVERIFY(shown.root());
        const QStringList texts = settledTexts(shown, [&](Screen &s) {
            const QStringList now = s.texts();
            return std::all_of(german.begin(), german.end(),
                               [&](const QString &g) { return now.contains(g); });
        });
        for (const QString &g : german) {
            QVERIFY2(texts.contains(g),
                     qPrintable(g + " is not on the screen: " + texts.join(", ")));
        }
        if (screen == QLatin1String("DetailScreen")) {
            // German numbers: the rating of the info line has a decimal comma.
            const MediaItem item = properties.value("item").value<MediaItem>();
            QVERIFY(texts.contains(item.infoLine()));
            QVERIFY2(
                item.infoLine().contains(QRegularExpression(QStringLiteral("★ [0-9]+,[0-9]$"))),
                qPrintable(item.infoLine()));
        }

        // Every shown German text fits its place: not cut short, not wider than the item.
        QStringList cut;
        for (QQuickItem *item : shown.shownItems()) {
            if (!item->inherits("QQuickText")) {
                continue;
            }
            const QString text = item->property("text").toString();
            if (!translations.contains(text)) {
                continue;
            }
            if (item->property("truncated").toBool() || item->implicitWidth() > item->width() + 1) {
                cut << QStringLiteral("\"%1\" (%2 of %3 wide)")
                           .arg(text)
                           .arg(item->implicitWidth())
                           .arg(item->width());
            }
        }
        QVERIFY2(cut.isEmpty(), qPrintable("cut short: " + cut.join(", ")));
    }
};

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
