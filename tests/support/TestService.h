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

} // namespace quillar::test
