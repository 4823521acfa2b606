/*
 * Backs the account page with texts computed from the shared session and viewing history, whose
 * change signals are both passed on as this object's own. Clearing the history takes two steps,
 * with a flag marking the open question. Signing out raises another flag, waits for the session's
 * logout and then leaves the page.
 */
#include "account/AccountScreenState.h"

#include "platform/MessageQueue.h"
#include "platform/Navigator.h"
#include "service/Errors.h"
#include "service/Session.h"
#include "service/ViewingHistory.h"

#include <QPointer>

namespace quillar {

AccountScreenState::AccountScreenState(QObject *parent) : QObject(parent)
{
    connect(Session::instance(), &Session::changed, this, &AccountScreenState::changed);
    connect(ViewingHistory::instance(), &ViewingHistory::changed, this,
            &AccountScreenState::changed);
}

bool AccountScreenState::historyShown()
{
    return ViewingHistory::instance()->active();
}

void AccountScreenState::askClearHistory()
{
    m_confirmingClear = true;
    emit changed();
}

void AccountScreenState::cancelClearHistory()
{
    if (!m_confirmingClear) {
        return;
    }
    m_confirmingClear = false;
    emit changed();
}

void AccountScreenState::confirmClearHistory()
{
    // Without an open question nothing is cleared, so a second confirmation has no effect.
    if (!m_confirmingClear) {
        return;
    }
    // Lowered before clear(), so a change signal from the history already finds the question
    // closed.
    m_confirmingClear = false;
    ViewingHistory::instance()->clear();
    emit changed();
    showMessage(this, tr("Viewing history cleared"));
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
    // Must be set before the logout starts: once the session reports nobody signed in,
    // showsAccount() stays true through this flag alone.
    m_signingOut = true;
    try {
        co_await Session::instance()->logout();
    } catch (const std::exception &e) {
        // The session has ended in memory whatever happened; what could not be
        // done (the service's answer, a stored sign-in that stays) is said.
        showMessage(nullptr, errorText(e));
    }
    // A failed logout arrives here too, so the page closes either way, unless it was destroyed
    // during the wait.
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
