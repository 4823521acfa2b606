// The archives' records: a page answer (its entries, page and counts), the
// channel and title cards made from its entries, and the filter sheet made
// from a filter-choices answer, for each archive kind.

#include "archive/ArchiveRecords.h"
#include "FuzzSupport.h"
#include "service/CatalogApi.h"
#include "service/Errors.h"
#include "service/MediaItem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

using namespace quillar;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

namespace {

const QString kKinds[] = {QStringLiteral("movie"), QStringLiteral("tv"), QStringLiteral("live")};

// A page refused with ApiError ends the call once its text is checked; an exception of an
// unrelated type leaves the function uncaught and ends the run. A page that was read has each
// entry turned into a card of the given kind.
void readPage(const QString &kind, const QJsonValue &answer)
{
    CatalogApi::ArchivePage page;
    try {
        page = CatalogApi::readArchivePage(answer);
    } catch (const ApiError &e) {
        FUZZ_CHECK(!e.text().isEmpty(), "a refused page says why");
        return;
    }
    for (const QJsonObject &entry : page.entries) {
        // Live entries go through channelCard with no catch around it, so it has to cope with
        // whatever object the page holds. Movie and series entries may be refused with TypeError,
        // and the loop then goes on to the next entry.
        if (kind == QLatin1String("live")) {
            const QVariantMap card = channelCard(entry);
            FUZZ_CHECK(!card.value(QStringLiteral("detailLine")).toString().isEmpty(),
                       "a channel card has its detail line");
        } else {
            try {
                (void)MediaItem::fromJson(entry, kind).infoLine();
            } catch (const TypeError &) {
            }
        }
    }
    (void)QStringLiteral("Page %1 of %2 \u00B7 %3 titles")
        .arg(page.page)
        .arg(page.totalPages)
        .arg(page.total);
}

// Builds the sheet twice from the same choices. Round 0 starts from an empty query and fills it
// from the rows while walking them; round 1 builds the rows again from that query, so the index
// check also covers rows with something picked. Nothing is caught here: any exception from the
// decoder or the row builder ends the run.
void readChoices(const QString &kind, const QJsonValue &answer)
{
    const CatalogApi::ArchiveChoices choices = CatalogApi::readArchiveChoices(kind, answer);
    CatalogApi::ArchiveQuery query;
    // The first choice offered for each field, as if the user picked it.
    for (int round = 0; round < 2; ++round) {
        const QVariantList rows =
            archiveFilterRows(kind, query, choices.countries, choices.choices);
        FUZZ_CHECK(!rows.isEmpty(), "the sheet has its rows");
        for (const QVariant &row : rows) {
            const QVariantMap map = row.toMap();
            const QVariantList offered = map.value(QStringLiteral("choices")).toList();
            const int index = map.value(QStringLiteral("currentIndex")).toInt();
            // An index of -1 passes as "no current choice". For a row with no choices it is the
            // only value that passes, since 0 is not below a size of 0.
            FUZZ_CHECK(index >= -1 && index < offered.size(), "the current choice is offered");
            // The pick is the entry at index 1, so a row needs at least two choices; a shorter row
            // leaves its query field unset. Round 1 changes nothing in the query.
            if (round == 0 && offered.size() > 1) {
                const QString field = map.value(QStringLiteral("field")).toString();
                const QString picked =
                    offered.at(1).toMap().value(QStringLiteral("value")).toString();
                if (field == QLatin1String("country")) {
                    query.country = picked;
                } else if (field == QLatin1String("year")) {
                    query.year = picked;
                } else if (field == QLatin1String("genre")) {
                    query.genre = picked;
                } else if (field == QLatin1String("status")) {
                    query.status = picked;
                } else if (field == QLatin1String("category")) {
                    query.category = picked;
                }
            }
        }
        (void)CatalogApi::archiveQuery(kind, query);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the kind and the rest is the JSON text: a byte of 4 gives 4 % 3 = 1,
    // "tv". The empty input has to be turned away before this read, and the 3 must match the
    // number of entries in kKinds.
    const QString &kind = kKinds[data[0] % 3];
    const std::optional<QJsonValue> value = fuzz::jsonInput(data + 1, size - 1);
    if (!value) {
        return 0;
    }
    // Both readers get the same value whatever its shape, and a refusal inside readPage only
    // returns from it, so the choices are still read.
    readPage(kind, *value);
    readChoices(kind, *value);
    return 0;
}
