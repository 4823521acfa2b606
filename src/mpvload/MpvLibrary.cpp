/*
 * Loads the libmpv shared library at most once per process and looks up functions in it. All
 * threads share one record guarded by a mutex: the first to claim the load carries it out, on the
 * spot or on a detached worker, while others that need the result wait on a condition variable.
 * The handle is never closed, and a failed load is not tried again.
 */
#include "mpvload/MpvLibrary.h"

#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillar::mpvlib {

namespace {

struct Library
{
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool done = false;
    void *handle = nullptr;
    std::string error;
    std::vector<std::function<void()>> whenFinished;
};

Library &library()
{
    static Library instance;
    return instance;
}

// Claims the load for the calling thread; false when another thread has it (or it is done).
bool claim()
{
    Library &lib = library();
    std::lock_guard lock(lib.mutex);
    if (lib.started) {
        return false;
    }
    lib.started = true;
    return true;
}

void load()
{
    // Bound now, so the first call into the player does not pay for resolving symbols.
    void *handle = dlopen(QUILLAR_MPV_SONAME, RTLD_NOW | RTLD_LOCAL);
    const char *error = handle ? nullptr : dlerror();
    Library &lib = library();
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(lib.mutex);
        lib.handle = handle;
        lib.error = error ? error : "";
        lib.done = true;
        // Emptied under the same lock that sets `done`: whenFinished() either adds its callback
        // before this point or sees `done` and runs it itself, so none is lost or run twice.
        callbacks = std::exchange(lib.whenFinished, {});
    }
    lib.changed.notify_all();
    // Runs without the lock, so a callback may call loaded() or available(), which take the same
    // mutex.
    for (const std::function<void()> &callback : callbacks) {
        callback();
    }
}

} // namespace

void preload()
{
    if (!claim()) {
        return;
    }
    std::thread([] {
        // Behind whatever the user is waiting for.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        load();
    }).detach();
}

bool available(std::string *why)
{
    if (claim()) {
        load();
    }
    Library &lib = library();
    std::unique_lock lock(lib.mutex);
    lib.changed.wait(lock, [&lib] { return lib.done; });
    if (!lib.handle && why != nullptr) {
        *why = lib.error;
    }
    return lib.handle != nullptr;
}

bool loaded()
{
    Library &lib = library();
    std::lock_guard lock(lib.mutex);
    return lib.done && lib.handle != nullptr;
}

bool finished()
{
    Library &lib = library();
    std::lock_guard lock(lib.mutex);
    return lib.done;
}

void whenFinished(std::function<void()> callback)
{
    Library &lib = library();
    {
        std::lock_guard lock(lib.mutex);
        if (!lib.done) {
            lib.whenFinished.push_back(std::move(callback));
            return;
        }
    }
    callback();
}

void *symbol(const char *name)
{
    if (!available()) {
        return nullptr;
    }
    // Read without the lock: available() has seen `done`, and the handle is not written after
    // that.
    return dlsym(library().handle, name);
}

} // namespace quillar::mpvlib
