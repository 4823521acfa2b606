#pragma once

#include <QCoro/QCoroTask>

namespace quillar {

// The gate in front of every action that needs a signed-in user: when nobody
// is signed in, pushes the sign-in screen and waits until it closes. Answers
// whether a user is signed in now; the caller drops its action when not.
QCoro::Task<bool> passSignInGate();

} // namespace quillar
