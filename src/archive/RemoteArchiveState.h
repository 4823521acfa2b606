#pragma once

#include "service/CatalogApi.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace quillar {

// The state of one archive page (movies, series or live channels): the page
// shown, the search text, the filter values, the entries of the last page,
// and the layout rules of the grid. Made with its kind; loads page 1 and the
// filter choices when it is complete (start() for C++ users).
//
// Every load bumps a generation number and only the answer of the latest load
// is applied, so the page shown always belongs to the most recent request.
class RemoteArchiveState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // "movie", "tv" or "live"; set once, before the state starts.
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QString title READ title NOTIFY typeChanged)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY typeChanged)
    Q_PROPERTY(QString filterToolTip READ filterToolTip NOTIFY typeChanged)
    Q_PROPERTY(bool live READ live NOTIFY typeChanged)
    // Width over height of a grid cell.
    Q_PROPERTY(qreal cellAspect READ cellAspect NOTIFY typeChanged)

    Q_PROPERTY(Status status READ status NOTIFY loadChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY loadChanged)
    // Movies and series: MediaItems in QVariants. Channels: maps with name,
    // logoUrl and detailLine ("country · quality").
    Q_PROPERTY(QVariantList items READ items NOTIFY loadChanged)
    // 64-bit as the service reports them, so a page beyond 2^31 is asked for as it is.
    Q_PROPERTY(qint64 page READ page NOTIFY loadChanged)
    Q_PROPERTY(qint64 totalPages READ totalPages NOTIFY loadChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY loadChanged)
    // "Page 2 of 5 · 131 titles".
    Q_PROPERTY(QString pageText READ pageText NOTIFY loadChanged)
    // "First page" and "Previous page" are enabled.
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY loadChanged)
    // "Next page" and "Last page" are enabled.
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY loadChanged)

    // The search field's text without surrounding white space.
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)

    // The filter values; "" means "all" (the sort is never "").
    Q_PROPERTY(QString sort READ sort NOTIFY filtersChanged)
    Q_PROPERTY(QString country READ country NOTIFY filtersChanged)
    Q_PROPERTY(QString year READ year NOTIFY filtersChanged)
    Q_PROPERTY(QString genre READ genre NOTIFY filtersChanged)
    Q_PROPERTY(QString category READ category NOTIFY filtersChanged)
    Q_PROPERTY(QString seriesStatus READ seriesStatus NOTIFY filtersChanged)
    // The drop-downs of the filter sheet for this kind, top to bottom: maps
    // with field, choices (maps with value and label), currentIndex and
    // currentLabel.
    Q_PROPERTY(QVariantList filterRows READ filterRows NOTIFY filtersChanged)
    Q_PROPERTY(bool filtersOpen READ filtersOpen NOTIFY filtersOpenChanged)

    // Layout inputs: the window's width, the height the page has and the
    // bottom inset (an on-screen keyboard), all in logical pixels.
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal viewHeight READ viewHeight WRITE setViewHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal bottomInset READ bottomInset WRITE setBottomInset NOTIFY layoutChanged)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY layoutChanged)
    Q_PROPERTY(int leftMargin READ leftMargin NOTIFY layoutChanged)
    Q_PROPERTY(int rightMargin READ rightMargin NOTIFY layoutChanged)
    Q_PROPERTY(int topMargin READ topMargin NOTIFY layoutChanged)
    Q_PROPERTY(int bottomMargin READ bottomMargin NOTIFY layoutChanged)

public:
    // Loading: a load is in flight. Loaded: a page with entries. Empty: a page
    // without entries. Failed: the last load failed (errorText says why).
    enum class Status
    {
        Loading,
        Loaded,
        Empty,
        Failed
    };
    Q_ENUM(Status)

    static constexpr int kPerPage = 30;

    explicit RemoteArchiveState(QObject *parent = nullptr);

    [[nodiscard]] QString type() const { return m_type; }
    void setType(const QString &type);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString searchHint() const;
    [[nodiscard]] QString filterToolTip() const;
    [[nodiscard]] bool live() const { return m_type == QLatin1String("live"); }
    [[nodiscard]] qreal cellAspect() const { return live() ? 1.35 : 0.65; }

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] QVariantList items() const { return m_items; }
    [[nodiscard]] const QList<QJsonObject> &entries() const { return m_entries; }
    [[nodiscard]] qint64 page() const { return m_page; }
    [[nodiscard]] qint64 totalPages() const { return m_totalPages; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] QString pageText() const;
    [[nodiscard]] bool canGoBack() const;
    [[nodiscard]] bool canGoForward() const;

    [[nodiscard]] QString searchText() const { return m_query.search; }
    [[nodiscard]] QString sort() const { return m_query.sort; }
    [[nodiscard]] QString country() const { return m_query.country; }
    [[nodiscard]] QString year() const { return m_query.year; }
    [[nodiscard]] QString genre() const { return m_query.genre; }
    [[nodiscard]] QString category() const { return m_query.category; }
    [[nodiscard]] QString seriesStatus() const { return m_query.status; }
    [[nodiscard]] QVariantList filterRows() const;
    [[nodiscard]] bool filtersOpen() const { return m_filtersOpen; }

    [[nodiscard]] qreal windowWidth() const { return m_windowWidth; }
    void setWindowWidth(qreal width);
    [[nodiscard]] qreal viewHeight() const { return m_viewHeight; }
    void setViewHeight(qreal height);
    [[nodiscard]] qreal bottomInset() const { return m_bottomInset; }
    void setBottomInset(qreal inset);
    [[nodiscard]] int columns() const { return columnsFor(m_type, m_windowWidth); }
    [[nodiscard]] bool compact() const;
    [[nodiscard]] int leftMargin() const;
    [[nodiscard]] int rightMargin() const;
    [[nodiscard]] int topMargin() const { return compact() ? 8 : 22; }
    [[nodiscard]] int bottomMargin() const { return compact() ? 4 : 12; }

    // Grid columns for a window `windowWidth` wide: 7/5/3/2, channels 5/4/3/2,
    // at the 1400, 900 and 600 lines.
    static int columnsFor(const QString &type, qreal windowWidth);

    // Loads page 1 and asks for the filter choices; once only.
    void start();
    void classBegin() override {}
    void componentComplete() override { start(); }

    // Loads page `target` with the current search text and filters.
    Q_INVOKABLE void load(qint64 target = 1);
    Q_INVOKABLE void firstPage();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void lastPage();
    // Loads the page held in the state again (after a failure).
    Q_INVOKABLE void retry();
    // Every edit of the search field: the trimmed text takes effect at once,
    // and page 1 loads once the typing pauses for timings().debounce.
    Q_INVOKABLE void editSearch(const QString &text);

    // The filter sheet: open it; close it (however it closes, page 1 loads
    // again with the values as they now stand); store one drop-down's choice
    // at once; "Reset filters" (all filters back to "all", the sort to
    // "popular", the search untouched) also closes it.
    Q_INVOKABLE void openFilters();
    Q_INVOKABLE void closeFilters();
    Q_INVOKABLE void choose(const QString &field, const QString &value);
    Q_INVOKABLE void resetFilters();

    // Opens entry `index` of the page: a title's detail screen, or a channel's
    // player after sign-in when nobody is signed in.
    Q_INVOKABLE void open(int index);

signals:
    void typeChanged();
    void loadChanged();
    void searchTextChanged();
    void filtersChanged();
    void filtersOpenChanged();
    void layoutChanged();

private:
    QCoro::Task<> loadTask(qint64 target);
    QCoro::Task<> loadChoices();
    QCoro::Task<> playChannel(QJsonObject channel);
    void applyPage(const CatalogApi::ArchivePage &page, QVariantList items);

    QString m_type;
    bool m_started = false;
    int m_generation = 0;
    Status m_status = Status::Loading;
    QString m_error;
    QList<QJsonObject> m_entries;
    QVariantList m_items;
    qint64 m_page = 1;
    qint64 m_totalPages = 1;
    qint64 m_total = 0;

    CatalogApi::ArchiveQuery m_query;
    QJsonArray m_countries;
    QJsonObject m_choices;
    bool m_filtersOpen = false;
    QTimer m_debounce;

    qreal m_windowWidth = 0;
    qreal m_viewHeight = 0;
    qreal m_bottomInset = 0;
};

} // namespace quillar
