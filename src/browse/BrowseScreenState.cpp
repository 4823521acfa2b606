/*
 * Holds what the browse screen shows and announces changes by signal. Construction and reload()
 * share one routine that starts both list requests, swaps them in, announces them and only then
 * retires the old pair. The selection and width setters drop unchanged values, so bindings run
 * again only for a real change.
 */
#include "browse/BrowseScreenState.h"

#include "browse/BrowseActions.h"
#include "platform/BenchLog.h"

#include <QVariantMap>

namespace quillar {

BrowseScreenState::BrowseScreenState(QObject *parent) : QObject(parent)
{
    startHomeRequests();
}

void BrowseScreenState::startHomeRequests()
{
    bench::markOnce("home asked");
    // Both start at once, movies first; each object drops its answer if it is
    // replaced (deleted) before the answer arrives.
    auto *movies = new CatalogRequest(m_catalog.movies(), this);
    auto *series = new CatalogRequest(m_catalog.tv(), this);
    CatalogRequest *oldMovies = m_movies;
    CatalogRequest *oldSeries = m_series;
    // Swapped in before the signal, because bindings read movies() and series() again when it
    // fires.
    m_movies = movies;
    m_series = series;
    emit homeRequestsChanged();
    // Later, so that nothing bound to the old ones is left pointing at freed memory.
    if (oldMovies) {
        oldMovies->deleteLater();
    }
    if (oldSeries) {
        oldSeries->deleteLater();
    }
}

void BrowseScreenState::reload()
{
    startHomeRequests();
}

void BrowseScreenState::setWindowWidth(qreal width)
{
    // The comparison is relative: against the initial 0 only an exact 0 counts as equal, so the
    // first real width gets through.
    if (qFuzzyCompare(width, m_windowWidth)) {
        return;
    }
    m_windowWidth = width;
    emit windowWidthChanged();
}

bool BrowseScreenState::wide() const
{
    return BrowseActions::isWide(m_windowWidth);
}

QVariantList BrowseScreenState::destinations()
{
    auto entry = [](const char *bar, const char *rail, const char *icon, bool outlined = false) {
        return QVariantMap{{QStringLiteral("barLabel"), tr(bar)},
                           {QStringLiteral("railLabel"), tr(rail)},
                           {QStringLiteral("icon"), QString::fromUtf8(icon)},
                           {QStringLiteral("outlinedWhenIdle"), outlined}};
    };
    // The order follows Destination: entry 3, Live, is the page that select(3) shows.
    return {entry(QT_TR_NOOP("Home"), QT_TR_NOOP("Home"), "home", true),
            entry(QT_TR_NOOP("Movies"), QT_TR_NOOP("Movies"), "movie"),
            entry(QT_TR_NOOP("Series"), QT_TR_NOOP("Series"), "tv"),
            entry(QT_TR_NOOP("Live"), QT_TR_NOOP("Live TV"), "live_tv"),
            entry(QT_TR_NOOP("Search"), QT_TR_NOOP("Search"), "search")};
}

void BrowseScreenState::select(int index)
{
    if (index < 0 || index >= DestinationCount || index == m_selectedIndex) {
        return;
    }
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

} // namespace quillar
