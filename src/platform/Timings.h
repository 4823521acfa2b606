#pragma once

#include <chrono>

namespace quillar {

// Every fixed duration and count of the app in one place. The defaults are the
// real values; tests install a scaled-down copy with setTimings().
struct Timings
{
    using ms = std::chrono::milliseconds;

    ms apiTimeout{30000};     // any request through Api
    ms catalogTimeout{20000}; // the public catalogue lists
    ms debounce{350};         // search and archive typing
    ms pollInterval{2000};    // playback session polling
    int pollAttempts = 90;
    ms engineOpenTimeout{30000};
    ms startWatchdog{35000};
    ms stallCheck{10000};
    ms countdownTick{1000};
    int countdownStart = 5;
    ms audioVerifyInterval{50};
    int audioVerifyReads = 20;
    ms controlsAutoHide{3000};
    ms seekBarRefresh{250};   // the player's seek bar follows the position at most this often
    ms messageDuration{4000}; // how long one snack-bar message stays
    ms memoryRelease{500};    // from a screen closing to its freed memory going back
    // How long a released player's stopped media engine core waits for the next player to
    // take it over (a zap, the next episode) before it is destroyed; 0 keeps none.
    ms idleCoreKept{5000};
    ms progressSave{10000}; // how often a playing title's position goes to the viewing history
    ms resumedNote{5000};   // how long the player shows "Resumed at …"
    ms channelBanner{4000}; // the live player's channel name and logo after each change

    // A copy with every duration divided by `factor` (counts unchanged).
    [[nodiscard]] Timings scaledDown(int factor) const;
};

const Timings &timings();
void setTimings(const Timings &t);

} // namespace quillar
