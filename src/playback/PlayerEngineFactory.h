#pragma once

#include "platform/Completion.h"
#include "playback/PlayerEngine.h"

#include <chrono>
#include <functional>

namespace quillar {

// The media engine's life in the process goes through here: start-up prepares it, a player
// about to open starts loading it, the player screen makes its engines, and quitting ends them.

// At start-up, once the QGuiApplication exists: prepares the process for the media engine
// (which itself loads when a player first needs it). Throws PlayerEngineError.
void initialisePlayerEngines();

// A player is about to open: starts loading the media engine in the background. Returns at
// once.
void preloadPlayerEngines();

// Quitting, before the application object goes: releases every engine, waits for them to stop,
// calls closeUi (which destroys the windows), then waits for the engines' teardown; all within
// `limit`. False when the limit ran out.
bool shutDownPlayerEngines(const std::function<void()> &closeUi, std::chrono::milliseconds limit);

// The factory the player screen makes its engines with. By default it makes libmpv engines that
// render through an MpvVideo item; tests install one that makes fakes.
PlayerEngineFactory playerEngineFactory();
// Installs `factory`; an empty one restores the default.
void setPlayerEngineFactory(PlayerEngineFactory factory);

// For a player that will make its engine soon: starts loading the media engine in the
// background and, with the default factory, making the core that engine takes, unless that
// has started. Returns at once.
void preparePlayerEngine();
// For a player about to make its engine: starts loading the media engine in the background
// and, with the default factory, making the core that engine takes, unless that has started;
// completes (true) on the UI thread once both are ready, at once when they are. Whoever makes
// an engine on the UI thread awaits it first, so the making does not block the thread.
Completion<bool> playerEngineReady();

} // namespace quillar
