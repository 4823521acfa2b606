#include "account/AccountScreenState.h"

#include "platform/Navigator.h"
#include "service/Session.h"

#include <QPointer>

namespace quillar {

AccountScreenState::AccountScreenState(QObject *parent) : QObject(parent)
{
    connect(Session::instance(), &Session::changed, this, &AccountScreenState::changed);
}

QString AccountScreenState::membershipTitle()
{
    return Session::instance()->subscribed() ? QStringLiteral("Premium active")
                                             : QStringLiteral("Membership required");
}

QString AccountScreenState::membershipDetail()
{
    return Session::instance()->subscribed()
               ? QStringLiteral("Unlimited movies, series and live TV")
               : QStringLiteral("Premium access is required for playback");
}

bool AccountScreenState::showsAccount() const
{
    return m_signingOut || Session::instance()->signedIn();
}

void AccountScreenState::signOut()
{
    // Nobody awaits this; signing out cannot fail for the user.
    runSignOut();
}

QCoro::Task<> AccountScreenState::runSignOut()
{
    QPointer self(this);
    m_signingOut = true;
    try {
        co_await Session::instance()->logout();
    } catch (const std::exception &) {
        // The local sign-out has happened whatever the service said.
    }
    if (self) {
        self->back();
    }
}

void AccountScreenState::back()
{
    if (Navigator *navigator = Navigator::instance()) {
        navigator->pop(this);
    }
}

} // namespace quillar
