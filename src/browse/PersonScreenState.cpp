/*
 * Fetches one person from the catalogue service and holds the answer for a page to show. Setting
 * the id starts the coroutine load, which nobody awaits; it moves the status to Loading and then
 * to Loaded or Failed, announcing each step with the one signal that the loaded properties share.
 * Credits are parsed when the answer arrives and turned into maps each time they are read.
 */
#include "browse/PersonScreenState.h"

#include "platform/Navigator.h"
#include "service/CatalogApi.h"
#include "service/Errors.h"
#include "service/Json.h"

#include <QJsonArray>
#include <QPointer>

namespace quillar {

PersonScreenState::PersonScreenState(QObject *parent) : QObject(parent) {}

void PersonScreenState::setPersonId(const QString &id)
{
    if (m_started) {
        // One request per page: leaving and opening it again is the retry.
        return;
    }
    m_personId = id;
    // Set before the signal and the request, so that a handler setting the id again is ignored.
    // The id must be stored by then too: load reads it before its first wait.
    m_started = true;
    emit personIdChanged();
    load();
}

int PersonScreenState::columnsForWidth(qreal width)
{
    if (width >= 1200) {
        return 7;
    }
    if (width >= 700) {
        return 5;
    }
    return 3;
}

PersonScreenState::Credit PersonScreenState::creditFromJson(const QJsonObject &credit)
{
    using json::wholeNumber;
    const auto textOf = json::scalarText;
    Credit c;
    const QJsonValue localId = credit.value(QLatin1String("local_id"));
    // Only a usable number can be looked up; anything else stays out of the library.
    c.inLibrary = wholeNumber(localId).has_value();
    // The 0 is only a filler for a credit without a usable id; inLibrary tells the two apart.
    c.item.id = wholeNumber(localId).value_or(0);
    c.item.title = textOf(credit.value(QLatin1String("title")));
    c.item.posterUrl = textOf(credit.value(QLatin1String("poster_url")));
    // The poster doubles as the backdrop, so code that looks for a backdrop finds a picture.
    c.item.backdropUrl = c.item.posterUrl;
    c.item.year = wholeNumber(credit.value(QLatin1String("year"))).value_or(0);
    const QJsonValue rating = credit.value(QLatin1String("rating"));
    c.item.rating = rating.isDouble() ? rating.toDouble() : 0.0;
    const QJsonValue mediaType = credit.value(QLatin1String("media_type"));
    // Only the exact text "tv" makes a series; a missing or different value makes a movie.
    c.item.type = mediaType.isString() && mediaType.toString() == QLatin1String("tv")
                      ? QStringLiteral("tv")
                      : QStringLiteral("movie");
    return c;
}

QVariantList PersonScreenState::credits() const
{
    QVariantList list;
    list.reserve(m_credits.size());
    for (const Credit &c : m_credits) {
        list.append(QVariantMap{{QStringLiteral("item"), QVariant::fromValue(c.item)},
                                {QStringLiteral("inLibrary"), c.inLibrary}});
    }
    return list;
}

QCoro::Task<> PersonScreenState::load()
{
    // The page may be deleted during the wait, so members are touched after it only once this
    // pointer has been checked.
    QPointer self(this);
    bool isNumber = false;
    const qint64 id = m_personId.toLongLong(&isNumber);
    m_status = Status::Loading;
    emit loadChanged();
    try {
        // Thrown inside the try so that an id such as "12a" ends in Failed like a failed request,
        // without one being sent.
        if (!isNumber) {
            throw Error(tr("This person could not be found."));
        }
        CatalogApi catalog;
        const QJsonObject person = co_await catalog.person(id);
        if (!self) {
            co_return;
        }
        m_name = json::scalarText(person.value(QLatin1String("name")));
        m_profileUrl = json::scalarText(person.value(QLatin1String("profile_url")));
        m_knownFor = json::scalarText(person.value(QLatin1String("known_for")));
        m_biography = json::scalarText(person.value(QLatin1String("biography")));
        m_credits.clear();
        // A missing or malformed credits value becomes an empty array: the person still loads,
        // with no cards.
        const QJsonArray credits = person.value(QLatin1String("credits")).toArray();
        for (const QJsonValue &credit : credits) {
            m_credits.append(creditFromJson(credit.toObject()));
        }
        m_status = Status::Loaded;
        emit loadChanged();
    } catch (const std::exception &e) {
        // A request can also fail after the page has gone, and then there is no state left to
        // update.
        if (!self) {
            co_return;
        }
        m_status = Status::Failed;
        m_error = quillar::errorText(e);
        emit loadChanged();
    }
}

void PersonScreenState::back()
{
    if (Navigator *navigator = Navigator::instance()) {
        navigator->pop(this);
    }
}

} // namespace quillar
