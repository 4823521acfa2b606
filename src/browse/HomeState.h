#pragma once

#include "browse/CatalogRequest.h"
#include "service/MediaItem.h"
#include "service/ViewingProgress.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

namespace quillar {

// What the home page shows, derived from the browse screen's two list
// requests. Holds nothing of its own: the page can be rebuilt at any time.
class HomeState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillar::CatalogRequest *movies READ movies WRITE setMovies NOTIFY requestsChanged)
    Q_PROPERTY(quillar::CatalogRequest *series READ series WRITE setSeries NOTIFY requestsChanged)
    Q_PROPERTY(Page page READ page NOTIFY moviesChanged)
    Q_PROPERTY(QVariant hero READ hero NOTIFY moviesChanged)
    Q_PROPERTY(QVariantList newItems READ newItems NOTIFY moviesChanged)
    Q_PROPERTY(QVariantList trendingItems READ trendingItems NOTIFY moviesChanged)
    Q_PROPERTY(bool seriesShown READ seriesShown NOTIFY seriesChanged)
    Q_PROPERTY(QVariantList seriesItems READ seriesItems NOTIFY seriesChanged)
    Q_PROPERTY(QString newTitle READ newTitle CONSTANT)
    Q_PROPERTY(QString seriesTitle READ seriesTitle CONSTANT)
    Q_PROPERTY(QString trendingTitle READ trendingTitle CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    // "Continue watching": the signed-in user's titles in progress, most recent first, as cards
    // (MediaItems of the page each opens), with each card's progress (0..1) and second line
    // ("S1 · E3" for an episode, empty for a movie). Follows the viewing history.
    Q_PROPERTY(bool continueShown READ continueShown NOTIFY continueChanged)
    Q_PROPERTY(QVariantList continueItems READ continueItems NOTIFY continueChanged)
    Q_PROPERTY(QVariantList continueProgress READ continueProgress NOTIFY continueChanged)
    Q_PROPERTY(QVariantList continueLines READ continueLines NOTIFY continueChanged)
    Q_PROPERTY(QString continueTitle READ continueTitle CONSTANT)

public:
    // Loading: the movie list is pending. Failed: it failed. Empty: it came
    // back empty. Content: the hero and the rails.
    enum class Page
    {
        Loading,
        Failed,
        Empty,
        Content
    };
    Q_ENUM(Page)

    static constexpr int kRailSize = 18;

    explicit HomeState(QObject *parent = nullptr);

    [[nodiscard]] CatalogRequest *movies() const { return m_movies; }
    void setMovies(CatalogRequest *request);
    [[nodiscard]] CatalogRequest *series() const { return m_series; }
    void setSeries(CatalogRequest *request);

    [[nodiscard]] Page page() const;
    [[nodiscard]] QVariant hero() const;
    [[nodiscard]] QVariantList newItems() const;
    [[nodiscard]] QVariantList trendingItems() const;
    // The series rail replaces the gap once the series list has arrived.
    [[nodiscard]] bool seriesShown() const;
    [[nodiscard]] QVariantList seriesItems() const;
    [[nodiscard]] bool continueShown() const { return !m_continue.isEmpty(); }
    [[nodiscard]] QVariantList continueItems() const;
    [[nodiscard]] QVariantList continueProgress() const;
    [[nodiscard]] QVariantList continueLines() const;
    static QString continueTitle() { return tr("Continue watching"); }

    // The card of a history entry: the movie, or the episode's series.
    static MediaItem cardOf(const ViewingEntry &entry);
    // "S1 · E3" for an episode with both numbers; empty otherwise.
    static QString episodeLine(const ViewingEntry &entry);

    static QString newTitle() { return tr("New on Quillar"); }
    static QString seriesTitle() { return tr("Binge-worthy series"); }
    static QString trendingTitle() { return tr("Trending now"); }
    static QString emptyText() { return tr("No titles are published yet."); }

    // The featured title: the first item with a backdrop, else the first item.
    // `movies` must not be empty.
    static MediaItem heroOf(const QList<MediaItem> &movies);
    // "New on Quillar": items 1 to 18.
    static QList<MediaItem> newRail(const QList<MediaItem> &movies);
    // "Trending now": items 19 to 36 (fewer or none for shorter lists).
    static QList<MediaItem> trendingRail(const QList<MediaItem> &movies);
    // "Binge-worthy series": the first 18 series.
    static QList<MediaItem> seriesRail(const QList<MediaItem> &series);

signals:
    void requestsChanged();
    // The movie part (page, hero, the two movie rails) and the series part
    // change apart: the series arriving must not rebuild the movie rails,
    // whose cards would then load their posters again.
    void moviesChanged();
    void seriesChanged();
    void continueChanged();

private:
    void watch(QPointer<CatalogRequest> &slot, CatalogRequest *request,
               void (HomeState::*changed)());
    [[nodiscard]] QList<MediaItem> movieList() const;

    QPointer<CatalogRequest> m_movies;
    QPointer<CatalogRequest> m_series;
    QList<ViewingEntry> m_continue;
};

} // namespace quillar
