#include "account/AccountScreenState.h"

#include "platform/MessageQueue.h"
#include "platform/Navigator.h"
#include "service/Errors.h"
#include "service/Session.h"

#include <QPointer>

namespace quillar {

AccountScreenState::AccountScreenState(QObject *parent) : QObject(parent)
{
    connect(Session::instance(), &Session::changed, this, &AccountScreenState::changed);
}

QString AccountScreenState::membershipTitle()
{
    return Session::instance()->subscribed() ? tr("Premium active") : tr("Membership required");
}

QString AccountScreenState::membershipDetail()
{
    return Session::instance()->subscribed() ? tr("Unlimited movies, series and live TV")
                                             : tr("Premium access is required for playback");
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
    } catch (const std::exception &e) {
        // The session has ended in memory whatever happened; what could not be
        // done (the service's answer, a stored sign-in that stays) is said.
        showMessage(nullptr, errorText(e));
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
