#include "playback/PlayerEngineFactory.h"

#include "mpv/MpvEngine.h"

namespace quillar {

namespace {
PlayerEngineFactory &installed()
{
    static PlayerEngineFactory factory;
    return factory;
}

// Whether the installed factory is one of a test's, whose engines may not use libmpv cores.
bool &custom()
{
    static bool installedByCaller = false;
    return installedByCaller;
}
} // namespace

void initialisePlayerEngines()
{
    MpvEngine::initialiseLibrary();
}

void preloadPlayerEngines()
{
    MpvEngine::preloadLibrary();
}

bool shutDownPlayerEngines(const std::function<void()> &closeUi, std::chrono::milliseconds limit)
{
    return MpvEngine::shutDown(closeUi, limit);
}

PlayerEngineFactory playerEngineFactory()
{
    if (!installed()) {
        // A zap or the next episode takes over the stopped core of the player before it.
        installed() = MpvEngine::factory(MpvEngineOptions{.reuseCore = true});
    }
    return installed();
}

void setPlayerEngineFactory(PlayerEngineFactory factory)
{
    custom() = static_cast<bool>(factory);
    installed() = std::move(factory);
}

void preparePlayerEngine()
{
    if (custom()) {
        MpvEngine::preloadLibrary();
    } else {
        MpvEngine::prepareCore();
    }
}

Completion<bool> playerEngineReady()
{
    return custom() ? MpvEngine::libraryReady() : MpvEngine::coreReady();
}

} // namespace quillar
