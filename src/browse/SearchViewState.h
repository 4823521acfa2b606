#pragma once

#include "service/CatalogApi.h"
#include "service/MediaItem.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <variant>

namespace quillar {

// One entry of the search results: a movie or series, or a live channel as the
// service describes it (its record is handed unchanged to the live player).
using SearchResult = std::variant<MediaItem, QJsonObject>;

// The search page: the text typed in its field becomes, after a short pause,
// one search of the movies, the whole series list and the live channels; the
// answers are shown together as one grid.
//
// Every search takes a number from a counter; only the latest search may
// change the page, so an older answer that arrives late is dropped, and so is
// the answer of a search overtaken by clearing the field. A failed search
// leaves the previous results on the page and shows nothing.
class SearchViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The grid's cells, in order. Each a map with "kind" ("title" or
    // "channel"), "name" (the title or the channel's name) and, for a title,
    // "item" (the MediaItem); for a channel, "logoUrl" and "channelId" (its id
    // as text, never as a number).
    Q_PROPERTY(QVariantList results READ variantResults NOTIFY resultsChanged)
    Q_PROPERTY(int count READ count NOTIFY resultsChanged)
    // True while the latest search waits for its three answers.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The field's hint, which also names it for assistive tools.
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    // Searches need at least this many characters, once the text is trimmed.
    static constexpr qsizetype kMinimumLength = 2;

    explicit SearchViewState(QObject *parent = nullptr);
    // A page that asks `catalog` (the client of the public lists).
    explicit SearchViewState(CatalogApi catalog, QObject *parent = nullptr);

    [[nodiscard]] const QList<SearchResult> &results() const { return m_results; }
    [[nodiscard]] QVariantList variantResults() const;
    [[nodiscard]] int count() const { return static_cast<int>(m_results.size()); }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] static QString hint() { return tr("Search movies and series"); }
    // Whether a search is waiting for the typing to pause.
    [[nodiscard]] bool searchPending() const { return m_debounce.isActive(); }

    // Every edit of the field: a text of at least two characters is searched
    // once the typing pauses (timings().debounce); a shorter one clears the
    // results at once, without a request.
    Q_INVOKABLE void changed(const QString &text);
    // The field was submitted (Enter): searches its text now. A search still
    // waiting for the pause is dropped, since it would ask the same again.
    Q_INVOKABLE void submit(const QString &text);
    // Runs one search for `text` (trimmed). Fewer than two characters clear the
    // results and the loading flag and send nothing.
    Q_INVOKABLE void search(const QString &text);

    // A channel cell was activated: opens the live player for the channel at
    // `index` of the results (anything else is ignored).
    Q_INVOKABLE void playChannel(int index);
    // Opens the live player for `channel`, through the sign-in gate. A failure
    // to open it is shown as a message.
    void playChannel(const QJsonObject &channel);

    // The series of `series` whose title contains `query`, ignoring case, in
    // list order.
    static QList<MediaItem> matchingSeries(const QList<MediaItem> &series, const QString &query);

signals:
    void resultsChanged();
    void loadingChanged();
    // A search that sent its requests has all three answers: `applied` when
    // it was still the latest (its results are shown, or it failed and the
    // previous ones stay), false when it was dropped.
    void searchEnded(bool applied, bool failed);

private:
    QCoro::Task<> run(QString query, int number);
    QCoro::Task<> openChannelTask(QJsonObject channel);
    void setLoading(bool loading);
    void setResults(QList<SearchResult> results);

    CatalogApi m_catalog;
    QList<SearchResult> m_results;
    bool m_loading = false;
    int m_counter = 0;
    QTimer m_debounce;
    QString m_pendingText;
};

} // namespace quillar
