#pragma once

#include <QString>

namespace quillar::test {

// The origin of the local service started for this test run
// (for example "http://127.0.0.1:41234"), or an empty text when none runs.
QString testServiceOrigin();

// Signs the session in as the local service's demo user (through Api and
// Session::accept, with whatever storage the test gave the session); answers
// whether a user is signed in afterwards.
bool signInAsDemo();

enum class SignIn
{
    No,
    AsDemo,
};

// The set-up every test that plays against the local service begins with (its initTestCase,
// after giving the session its storage): points the service layer (ServiceConfig) at the local
// service of this test run and, with SignIn::AsDemo, signs the demo user in. Answers whether
// all of that worked; false when no local service runs:
//   QVERIFY2(useLocalService(SignIn::AsDemo), kNoLocalService);
[[nodiscard]] bool useLocalService(SignIn signIn = SignIn::No);
inline constexpr const char *kNoLocalService =
    "the local service is not running or refused the demo user (run the test through ctest)";

} // namespace quillar::test
