#pragma once

#include <functional>
#include <string>

// libmpv and the media libraries it brings (about two hundred shared libraries) are not
// linked into the app: loading them costs a noticeable part of start-up and memory, and the
// home page needs none of them. The app calls the libmpv API as usual; the calls go through
// forwarders (MpvForwarders.cpp) that load the library on first use. Loading can be started
// ahead of time, on a worker thread, as soon as playback is near (a player screen opening).
namespace quillar::mpvlib {

// Starts loading libmpv on a low-priority worker thread unless it is loaded or being loaded.
// Returns at once.
void preload();

// Waits until libmpv is loaded (loading it on this thread when nothing has started it) and
// tells whether it could be; `why` receives the loader's reason when not.
bool available(std::string *why = nullptr);

// True once libmpv has been loaded into the process (without waiting or loading).
bool loaded();

// True once a load has ended, whether or not it succeeded (without waiting or loading).
bool finished();

// Calls `callback` once a load has ended, whether or not it succeeded: at once on this thread
// when it has ended already, else on the thread that loads (it must only post or record).
void whenFinished(std::function<void()> callback);

// The address of a libmpv function, loading the library first; null when it cannot be loaded.
void *symbol(const char *name);

} // namespace quillar::mpvlib
