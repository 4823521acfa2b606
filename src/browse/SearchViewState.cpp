#include "browse/SearchViewState.h"

#include "account/SignInGate.h"
#include "platform/Log.h"
#include "platform/MessageQueue.h"
#include "platform/Timings.h"
#include "playback/OpenChannel.h"
#include "service/Errors.h"
#include "service/Json.h"

#include <optional>
#include <QPointer>
#include <QVariantMap>

namespace quillar {

namespace {

// Waits for one of the three requests and keeps its failure to itself: the
// search looks at all three answers before it decides anything.
template<typename T> QCoro::Task<std::optional<T>> settle(QCoro::Task<T> request)
{
    try {
        co_return co_await std::move(request);
    } catch (const std::exception &e) {
        // The page shows nothing of it; this is only for diagnosis.
        qCDebug(lcService) << "A search request failed:" << errorText(e);
    } catch (...) {
        qCDebug(lcService) << "A search request failed.";
    }
    co_return std::nullopt;
}

} // namespace

SearchViewState::SearchViewState(QObject *parent) : SearchViewState(CatalogApi(), parent) {}

SearchViewState::SearchViewState(CatalogApi catalog, QObject *parent)
    : QObject(parent), m_catalog(catalog)
{
    m_debounce.setSingleShot(true);
    // The timer belongs to the page: when the page goes, so does a waiting search.
    connect(&m_debounce, &QTimer::timeout, this, [this] { search(m_pendingText); });
}

QVariantList SearchViewState::variantResults() const
{
    QVariantList list;
    list.reserve(m_results.size());
    for (const SearchResult &result : m_results) {
        if (const auto *item = std::get_if<MediaItem>(&result)) {
            list.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("title")},
                                    {QStringLiteral("name"), item->title},
                                    {QStringLiteral("item"), QVariant::fromValue(*item)}});
        } else {
            const auto &channel = std::get<QJsonObject>(result);
            list.append(QVariantMap{
                {QStringLiteral("kind"), QStringLiteral("channel")},
                {QStringLiteral("name"), json::text(channel.value(QLatin1String("name")))},
                {QStringLiteral("logoUrl"), json::text(channel.value(QLatin1String("logo_url")))},
                {QStringLiteral("channelId"), json::scalarText(channel.value(QLatin1String("id")))},
            });
        }
    }
    return list;
}

void SearchViewState::changed(const QString &text)
{
    m_debounce.stop();
    if (text.trimmed().size() >= kMinimumLength) {
        m_pendingText = text;
        m_debounce.start(timings().debounce);
        return;
    }
    search(text);
}

void SearchViewState::submit(const QString &text)
{
    m_debounce.stop();
    search(text);
}

void SearchViewState::search(const QString &text)
{
    const QString query = text.trimmed();
    // Every search, clearing ones included, moves the counter: whatever is in
    // flight now can no longer change the page.
    const int number = ++m_counter;
    if (query.size() < kMinimumLength) {
        setResults({});
        setLoading(false);
        return;
    }
    setLoading(true);
    // Nobody awaits the task: it keeps its failures to itself.
    run(query, number);
}

QCoro::Task<> SearchViewState::run(QString query, int number)
{
    QPointer self(this);
    // The client holds no state; a copy in this frame outlives the page.
    CatalogApi catalog = m_catalog;
    // All three start now (tasks run until their first wait) and are awaited in turn.
    QCoro::Task<QList<MediaItem>> moviesRequest = catalog.movies(query);
    QCoro::Task<QList<MediaItem>> seriesRequest = catalog.tv();
    QCoro::Task<QList<QJsonObject>> channelsRequest = catalog.live(query);
    const std::optional<QList<MediaItem>> movies = co_await settle(std::move(moviesRequest));
    const std::optional<QList<MediaItem>> series = co_await settle(std::move(seriesRequest));
    const std::optional<QList<QJsonObject>> channels = co_await settle(std::move(channelsRequest));

    if (!self) {
        co_return; // the page was closed meanwhile
    }
    const bool failed = !movies || !series || !channels;
    if (number != m_counter) {
        emit searchEnded(false, failed);
        co_return;
    }
    if (!failed) {
        QList<SearchResult> results;
        results.reserve(movies->size() + channels->size());
        for (const MediaItem &movie : *movies) {
            results.append(movie);
        }
        for (const MediaItem &show : matchingSeries(*series, query)) {
            results.append(show);
        }
        for (const QJsonObject &channel : *channels) {
            results.append(channel);
        }
        setResults(std::move(results));
    }
    setLoading(false);
    emit searchEnded(true, failed);
}

QList<MediaItem> SearchViewState::matchingSeries(const QList<MediaItem> &series,
                                                 const QString &query)
{
    const QString needle = query.toLower();
    QList<MediaItem> matches;
    for (const MediaItem &show : series) {
        if (show.title.toLower().contains(needle)) {
            matches.append(show);
        }
    }
    return matches;
}

void SearchViewState::playChannel(int index)
{
    if (index < 0 || index >= m_results.size()) {
        return;
    }
    if (const auto *channel = std::get_if<QJsonObject>(&m_results.at(index))) {
        playChannel(*channel);
    }
}

void SearchViewState::playChannel(const QJsonObject &channel)
{
    openChannelTask(channel);
}

QCoro::Task<> SearchViewState::openChannelTask(QJsonObject channel)
{
    QPointer self(this);
    try {
        const bool signedIn = co_await passSignInGate();
        if (!self || !signedIn) {
            // Closed meanwhile, or the user came back without signing in.
            co_return;
        }
        // Shows its own failure to open as a message.
        openChannel(channel);
    } catch (const std::exception &e) {
        if (self) {
            showMessage(self, errorText(e));
        }
    }
}

void SearchViewState::setLoading(bool loading)
{
    if (m_loading == loading) {
        return;
    }
    m_loading = loading;
    emit loadingChanged();
}

void SearchViewState::setResults(QList<SearchResult> results)
{
    if (results.isEmpty() && m_results.isEmpty()) {
        return;
    }
    m_results = std::move(results);
    emit resultsChanged();
}

} // namespace quillar
