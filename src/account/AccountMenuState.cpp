/*
 * Feeds the account menu from the shared session and carries out the item chosen in it. The header
 * and items are a snapshot that prepare() rebuilds, while the button icon is computed from the
 * session at each read and announced whenever the session changes. A chosen value goes through
 * choose() into the coroutine run(), which opens a screen or signs out.
 */
#include "account/AccountMenuState.h"

#include "platform/MessageQueue.h"
#include "platform/Navigator.h"
#include "service/Errors.h"
#include "service/Session.h"

#include <QPointer>
#include <QVariantMap>

namespace quillar {

namespace {
// The "value" strings set here are the keys run() compares against, so both places must change
// together.
QVariantMap entry(const char *value, const QString &text, const char *icon)
{
    return {{QStringLiteral("value"), QString::fromUtf8(value)},
            {QStringLiteral("text"), text},
            {QStringLiteral("icon"), QString::fromUtf8(icon)}};
}
} // namespace

AccountMenuState::AccountMenuState(QObject *parent) : QObject(parent)
{
    // Only the icon is tied to this signal; a session change leaves the header and items as they
    // are until the next prepare().
    connect(Session::instance(), &Session::changed, this, &AccountMenuState::signedInChanged);
    prepare();
}

QString AccountMenuState::buttonIcon()
{
    return Session::instance()->signedIn() ? QStringLiteral("person")
                                           : QStringLiteral("person_outline");
}

void AccountMenuState::prepare()
{
    const Session *session = Session::instance();
    if (session->signedIn()) {
        m_headerTitle = session->userName();
        const QString email = session->userEmail();
        // A record without a name already shows its e-mail on the first line.
        m_headerDetail = email == m_headerTitle ? QString() : email;
        m_entries = {entry("account", tr("Account"), "person_outline"),
                     entry("logout", tr("Sign out"), "logout")};
    } else {
        m_headerTitle = tr("Quillar account");
        m_headerDetail.clear();
        m_entries = {entry("login", tr("Sign in or register"), "login")};
    }
    emit entriesChanged();
}

void AccountMenuState::choose(const QString &value)
{
    // Nobody awaits this task; it shows its own failure.
    run(value);
}

// Takes the value by copy because the coroutine can outlive the reference given to choose().
// Without a navigator, "account" and "login" match no branch and nothing happens.
QCoro::Task<> AccountMenuState::run(QString value)
{
    QPointer self(this);
    try {
        Navigator *navigator = Navigator::instance();
        if (value == QLatin1String("account") && navigator != nullptr) {
            co_await navigator->push(QStringLiteral("AccountScreen"));
        } else if (value == QLatin1String("login") && navigator != nullptr) {
            // The button follows the session by itself; the result is not needed.
            co_await navigator->push(QStringLiteral("AuthScreen"));
        } else if (value == QLatin1String("logout")) {
            co_await Session::instance()->logout();
        }
    } catch (const std::exception &e) {
        // The menu may be destroyed during the wait; the failure is then dropped.
        if (self) {
            showMessage(self, errorText(e));
        }
    }
}

} // namespace quillar
