#pragma once

#include "platform/Completion.h"
#include "playback/PlayerEngine.h"

namespace quillar {

// The factory the player screen makes its engines with. By default it makes libmpv engines that
// render through an MpvVideo item; tests install one that makes fakes.
PlayerEngineFactory playerEngineFactory();
// Installs `factory`; an empty one restores the default.
void setPlayerEngineFactory(PlayerEngineFactory factory);

// For a player about to make its engine: starts loading the media engine in the background
// and, with the default factory, making the core that engine takes, unless that has started;
// completes (true) on the UI thread once both are ready, at once when they are. Whoever makes
// an engine on the UI thread awaits it first, so the making does not block the thread.
Completion<bool> playerEngineReady();

} // namespace quillar
