#pragma once

namespace quillar {

// Requests to the service (Api::get and Api::post) sent and not yet answered,
// failed or timed out: a request counts until the coroutine that sent it has
// been handed its outcome. Tests wait for none before they end, so nothing is
// left suspended when the program stops.
int apiRequestsInFlight();

} // namespace quillar
