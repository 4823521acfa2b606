// A movie or series card read from the service's records: MediaItem::fromJson
// over every entry of a list answer, and the line the card shows.

#include "FuzzSupport.h"
#include "service/CatalogApi.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MediaItem.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace quillar;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

namespace {

// Reads one card and catches its TypeError here, so a refused entry does not stop the caller's
// loop over the rest of the list.
void readCard(const QJsonObject &object, const QString &type)
{
    try {
        const MediaItem item = MediaItem::fromJson(object, type);
        FUZZ_CHECK(item.type == type, "the card keeps the kind it was read as");
        // The id is compared only when "id" yields a whole number. An out-of-range number must
        // come out as the Saturate mode gives it, so the card and this check have to use the same
        // overflow rule.
        if (const auto id =
                json::wholeNumber(object.value(QLatin1String("id")), json::Overflow::Saturate)) {
            FUZZ_CHECK(item.id == *id, "the id is the whole number of \"id\"");
        }
        FUZZ_CHECK(!item.infoLine().isEmpty(), "the card's info line");
    } catch (const TypeError &e) {
        FUZZ_CHECK(!e.text().isEmpty(), "a wrong-typed field is named");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QJsonValue> value = fuzz::jsonInput(data, size);
    if (!value) {
        return 0;
    }
    if (value->isObject()) {
        readCard(value->toObject(), QStringLiteral("movie"));
    }
    // An object already read as a movie is tried again here as a list answer. The catch is for
    // readList refusing the value, since readCard handles its own TypeError.
    try {
        for (const QJsonValue &entry : CatalogApi::readList(*value)) {
            readCard(entry.toObject(), QStringLiteral("tv"));
        }
    } catch (const TypeError &) {
    }
    return 0;
}
