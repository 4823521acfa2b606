/*
 * Holds the one process-wide set of timings, which starts from the defaults and can be replaced
 * whole.
 */
#include "platform/Timings.h"

namespace quillar {

namespace {
Timings &current()
{
    static Timings t;
    return t;
}
} // namespace

Timings Timings::scaledDown(int factor) const
{
    Timings t = *this;
    // Division drops the fraction, and 1 ms is the floor: with factor 100, 350 ms becomes 3 and 50
    // ms becomes 1.
    for (ms *d :
         {&t.apiTimeout, &t.catalogTimeout, &t.debounce, &t.pollInterval, &t.engineOpenTimeout,
          &t.startWatchdog, &t.stallCheck, &t.countdownTick, &t.audioVerifyInterval,
          &t.controlsAutoHide, &t.seekBarRefresh, &t.messageDuration, &t.memoryRelease,
          &t.idleCoreKept, &t.progressSave, &t.resumedNote, &t.channelBanner}) {
        *d = ms(std::max<long long>(1, d->count() / factor));
    }
    return t;
}

const Timings &timings()
{
    return current();
}

void setTimings(const Timings &t)
{
    current() = t;
}

} // namespace quillar
