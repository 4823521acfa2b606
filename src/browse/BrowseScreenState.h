#pragma once

#include "browse/CatalogRequest.h"
#include "service/CatalogApi.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace quillar {

// The browse screen: which of the five destinations is shown, whether the
// window is wide (side rail) or narrow (bottom bar), and the two catalogue
// requests of the home page, which live as long as the screen.
class BrowseScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY windowWidthChanged)
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    Q_PROPERTY(quillar::CatalogRequest *movies READ movies NOTIFY homeRequestsChanged)
    Q_PROPERTY(quillar::CatalogRequest *series READ series NOTIFY homeRequestsChanged)

public:
    enum Destination
    {
        Home = 0,
        Movies,
        Series,
        Live,
        Search,
        DestinationCount
    };
    Q_ENUM(Destination)

    // Starts the movie list request, then the series list request.
    explicit BrowseScreenState(QObject *parent = nullptr);

    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] qreal windowWidth() const { return m_windowWidth; }
    void setWindowWidth(qreal width);
    [[nodiscard]] bool wide() const;

    // One map per destination, in order: "barLabel" (bottom bar), "railLabel"
    // (side rail), "icon" (icon font name), "outlinedWhenIdle" (the bottom
    // bar draws the icon as an outline unless it is selected).
    [[nodiscard]] static QVariantList destinations();

    [[nodiscard]] CatalogRequest *movies() const { return m_movies; }
    [[nodiscard]] CatalogRequest *series() const { return m_series; }
    // The client of the public lists, shared with the search page.
    [[nodiscard]] CatalogApi &catalog() { return m_catalog; }

    // Shows destination `index` (0 to 4); anything else is ignored.
    Q_INVOKABLE void select(int index);
    // Starts both home requests again and replaces the stored ones, so the home
    // page shows its loading state and then the new outcome.
    Q_INVOKABLE void reload();

signals:
    void selectedIndexChanged();
    void windowWidthChanged();
    void homeRequestsChanged();

private:
    void startHomeRequests();

    int m_selectedIndex = Home;
    qreal m_windowWidth = 0;
    CatalogApi m_catalog;
    QPointer<CatalogRequest> m_movies;
    QPointer<CatalogRequest> m_series;
};

} // namespace quillar
