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
        installed() = MpvEngine::factory();
    }
    return installed();
}

void setPlayerEngineFactory(PlayerEngineFactory factory)
{
    installed() = std::move(factory);
}

} // namespace quillar
