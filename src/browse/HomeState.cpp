/*
 * Turns two catalogue list requests and the viewing history into the values a home page binds to.
 * Setting a request goes through watch, which moves the signal connections over to it and
 * announces the change; the getters then compute their answers from the request's current items,
 * so no copy of either list has to be kept in step. The history is handled differently: a snapshot
 * of its entries in progress is kept, replaced on each change, and read out as three parallel
 * lists.
 */
#include "browse/HomeState.h"

#include "service/ViewingHistory.h"

#include <algorithm>

namespace quillar {

namespace {
// With 18 movies, a rail starting at 18 is empty (18 >= 18); with 25, mid stops at the end of the
// list and gives 7.
QList<MediaItem> slice(const QList<MediaItem> &list, qsizetype from, qsizetype count)
{
    if (from >= list.size()) {
        return {};
    }
    return list.mid(from, count);
}
} // namespace

HomeState::HomeState(QObject *parent) : QObject(parent)
{
    ViewingHistory *history = ViewingHistory::instance();
    auto follow = [this, history] {
        m_continue = history->inProgress(kRailSize);
        Q_EMIT continueChanged();
    };
    // With this object as the context, the connection ends when it is destroyed, so the captured
    // pointer is not used afterwards.
    connect(history, &ViewingHistory::changed, this, follow);
    m_continue = history->inProgress(kRailSize);
}

MediaItem HomeState::cardOf(const ViewingEntry &entry)
{
    MediaItem item;
    item.id = entry.itemId;
    item.type = entry.itemType;
    item.title = entry.itemTitle;
    item.posterUrl = entry.posterUrl;
    item.backdropUrl = entry.backdropUrl;
    item.overview = entry.overview;
    item.genre = entry.genre;
    item.year = entry.year;
    item.rating = entry.rating;
    return item;
}

QString HomeState::episodeLine(const ViewingEntry &entry)
{
    // Both numbers must be positive: season 0, episode 3 gives an empty line, not one with "S0".
    if (entry.contentType != QLatin1String("episode") || entry.seasonNumber <= 0 ||
        entry.episodeNumber <= 0) {
        return {};
    }
    return tr("S%1 \u00B7 E%2").arg(entry.seasonNumber).arg(entry.episodeNumber);
}

QVariantList HomeState::continueItems() const
{
    QVariantList out;
    for (const ViewingEntry &entry : m_continue) {
        out.append(QVariant::fromValue(cardOf(entry)));
    }
    return out;
}

QVariantList HomeState::continueProgress() const
{
    QVariantList out;
    for (const ViewingEntry &entry : m_continue) {
        out.append(entry.fraction());
    }
    return out;
}

QVariantList HomeState::continueLines() const
{
    QVariantList out;
    for (const ViewingEntry &entry : m_continue) {
        // Appended even when empty, so that an index here means the same card as in continueItems
        // and continueProgress.
        out.append(episodeLine(entry));
    }
    return out;
}

void HomeState::watch(QPointer<CatalogRequest> &slot, CatalogRequest *request,
                      void (HomeState::*changed)())
{
    // Connecting the same request twice would announce each of its changes twice.
    if (slot == request) {
        return;
    }
    if (slot) {
        disconnect(slot, nullptr, this, nullptr);
    }
    slot = request;
    if (request) {
        connect(request, &CatalogRequest::changed, this, changed);
        // A request deleted under us (replaced by a reload) leaves the page empty
        // until the new one is set.
        connect(request, &QObject::destroyed, this, changed);
    }
    // Both signals come after the slot is set, since bindings read the getters again as soon as
    // they are told.
    emit requestsChanged();
    emit(this->*changed)();
}

void HomeState::setMovies(CatalogRequest *request)
{
    watch(m_movies, request, &HomeState::moviesChanged);
}

void HomeState::setSeries(CatalogRequest *request)
{
    watch(m_series, request, &HomeState::seriesChanged);
}

QList<MediaItem> HomeState::movieList() const
{
    return m_movies && m_movies->finished() ? m_movies->items() : QList<MediaItem>{};
}

HomeState::Page HomeState::page() const
{
    // A request not yet set, or already deleted, counts as loading. The items are looked at only
    // once the request is neither pending nor failed, so an unanswered list is not taken for an
    // empty one.
    if (!m_movies || m_movies->pending()) {
        return Page::Loading;
    }
    if (m_movies->failed()) {
        return Page::Failed;
    }
    return m_movies->items().isEmpty() ? Page::Empty : Page::Content;
}

QVariant HomeState::hero() const
{
    const QList<MediaItem> movies = movieList();
    // heroOf calls first() on its list, so an empty one is answered here with an invalid QVariant.
    return movies.isEmpty() ? QVariant() : QVariant::fromValue(heroOf(movies));
}

QVariantList HomeState::newItems() const
{
    return toVariantList(newRail(movieList()));
}
QVariantList HomeState::trendingItems() const
{
    return toVariantList(trendingRail(movieList()));
}

bool HomeState::seriesShown() const
{
    return m_series && m_series->finished();
}

QVariantList HomeState::seriesItems() const
{
    return seriesShown() ? toVariantList(seriesRail(m_series->items())) : QVariantList{};
}

MediaItem HomeState::heroOf(const QList<MediaItem> &movies)
{
    const auto it = std::find_if(movies.begin(), movies.end(),
                                 [](const MediaItem &m) { return !m.backdropUrl.isEmpty(); });
    return it != movies.end() ? *it : movies.first();
}

QList<MediaItem> HomeState::newRail(const QList<MediaItem> &movies)
{
    return slice(movies, 0, kRailSize);
}

QList<MediaItem> HomeState::trendingRail(const QList<MediaItem> &movies)
{
    // Starts where newRail stops, so the two share no position: of 40 movies, indexes 18 to 35
    // land here and the last 4 on neither rail.
    return slice(movies, kRailSize, kRailSize);
}

QList<MediaItem> HomeState::seriesRail(const QList<MediaItem> &series)
{
    return slice(series, 0, kRailSize);
}

} // namespace quillar
