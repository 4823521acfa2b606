// The episode queue made from a series' detail record, and the queue as it
// travels between screens (a list of ids and titles) and back.

#include "FuzzSupport.h"
#include "playback/EpisodeQueue.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace quillar;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QJsonValue> value = fuzz::jsonInput(data, size);
    if (!value) {
        return 0;
    }
    if (value->isObject()) {
        const EpisodeQueue queue = playableEpisodeQueue(value->toObject());
        FUZZ_CHECK(episodeQueueFromVariant(episodeQueueToVariant(queue)) == queue,
                   "a queue survives the trip between screens");
    }
    if (value->isArray()) {
        // What a view may hand back: any list of values.
        const EpisodeQueue queue = episodeQueueFromVariant(value->toArray().toVariantList());
        FUZZ_CHECK(queue.size() <= value->toArray().size(), "one episode per id at most");
        FUZZ_CHECK(episodeQueueFromVariant(episodeQueueToVariant(queue)) == queue,
                   "a queue taken back survives the trip again");
    }
    return 0;
}
