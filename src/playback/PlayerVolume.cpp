#include "playback/PlayerVolume.h"

#include "playback/PlayerEngine.h"

#include <algorithm>

namespace quillar {

namespace {

// Only the UI thread reads and writes it.
PlayerVolume &current()
{
    static PlayerVolume volume;
    return volume;
}

} // namespace

PlayerVolume playerVolume()
{
    return current();
}

void rememberPlayerVolume(double volume)
{
    current().volume = std::clamp(volume, 0.0, 100.0);
}

void rememberPlayerMuted(bool muted)
{
    current().muted = muted;
}

void applyPlayerVolume(PlayerEngine &engine)
{
    // Every engine starts at full volume with the sound on (a reused core is set back to
    // that before it plays again); only a choice other than that is passed on.
    const PlayerVolume v = current();
    const PlayerVolume fresh;
    if (v.volume != fresh.volume) {
        engine.setVolume(v.volume);
    }
    if (v.muted != fresh.muted) {
        engine.setMuted(v.muted);
    }
}

void resetPlayerVolume()
{
    current() = PlayerVolume{};
}

} // namespace quillar
