#include "account/SignInGate.h"

#include "platform/Navigator.h"
#include "service/Session.h"

namespace quillar {

QCoro::Task<bool> passSignInGate()
{
    if (Session::instance()->signedIn()) {
        co_return true;
    }
    if (Navigator *navigator = Navigator::instance()) {
        // The screen's own result is not consulted: the token decides.
        co_await navigator->push(QStringLiteral("AuthScreen"));
    }
    co_return Session::instance()->signedIn();
}

} // namespace quillar
