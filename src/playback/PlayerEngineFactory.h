#pragma once

#include "playback/PlayerEngine.h"

namespace quillar {

// The factory the player screen makes its engines with. By default it makes libmpv engines that
// render through an MpvVideo item; tests install one that makes fakes.
PlayerEngineFactory playerEngineFactory();
// Installs `factory`; an empty one restores the default.
void setPlayerEngineFactory(PlayerEngineFactory factory);

} // namespace quillar
