#pragma once

// The title page opens its screens without waiting for them, through the
// navigator's openScreen (a failure to open one is shown as a message).

#include "platform/Navigator.h"

namespace quillar::detail {

using quillar::openScreen;

} // namespace quillar::detail
