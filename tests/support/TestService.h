#pragma once

#include <QString>

namespace quillar::test {

// The origin of the local service started for this test run
// (for example "http://127.0.0.1:41234"), or an empty text when none runs.
QString testServiceOrigin();

} // namespace quillar::test
