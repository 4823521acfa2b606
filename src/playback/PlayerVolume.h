#pragma once

namespace quillar {

class PlayerEngine;

// The volume and mute the user last chose, kept for the rest of the app's run: every new
// engine (the next channel, episode or title, on a new or a reused core) starts with them.
struct PlayerVolume
{
    double volume = 100; // 0..100
    bool muted = false;
};

[[nodiscard]] PlayerVolume playerVolume();
void rememberPlayerVolume(double volume);
void rememberPlayerMuted(bool muted);
// Gives `engine` the remembered volume and mute.
void applyPlayerVolume(PlayerEngine &engine);
// Back to a fresh run's (full volume, sound on); for tests.
void resetPlayerVolume();

} // namespace quillar
