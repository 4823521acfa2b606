#include "playback/PlayerEngineFactory.h"

#include "playback/MpvEngine.h"

namespace quillar {

namespace {
PlayerEngineFactory &installed()
{
    static PlayerEngineFactory factory;
    return factory;
}
} // namespace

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
    installed() = std::move(factory);
}

} // namespace quillar
