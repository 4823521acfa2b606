#pragma once

#include "playback/PlayerEngine.h"

namespace quillar {

// The factory the player screen makes its engines with. By default it makes libmpv engines that
// render through an MpvVideo item; tests install one that makes fakes.
PlayerEngineFactory playerEngineFactory();
// Installs `factory`; an empty one restores the default.
void setPlayerEngineFactory(PlayerEngineFactory factory);

// For a player about to make its engine: starts loading the media engine in the background
// and, with the default factory, making the core that engine takes, unless that has started;
// true while either is not ready. Whoever makes an engine on the UI thread waits (without
// blocking) until this is false.
bool playerEngineLoading();

} // namespace quillar
