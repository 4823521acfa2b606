/*
 * Runs one archive page: it requests entries from the catalogue, keeps the last page that loaded
 * beside the current query, and reports changes by signals. Paging, a pause in typing and closing
 * the filter sheet lead to load(), which starts loadTask() without waiting for it; a good answer
 * ends in applyPage(). The query is edited at once but takes effect on the entries only with the
 * next load. The object may be destroyed while a request is under way, so the coroutines check a
 * QPointer to it before they touch a member again.
 */
#include "archive/RemoteArchiveState.h"

#include "account/SignInGate.h"
#include "archive/ArchiveRecords.h"
#include "browse/OpenDetail.h"
#include "platform/BenchLog.h"
#include "platform/MessageQueue.h"
#include "platform/Timings.h"
#include "playback/OpenChannel.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MediaItem.h"

#include <algorithm>
#include <limits>
#include <QPointer>

namespace quillar {

namespace {

const QString kMovie = QStringLiteral("movie");
const QString kTv = QStringLiteral("tv");
const QString kPopular = QStringLiteral("popular");
// Shared by the column count and both side margins, so that they switch to the wide layout at the
// same width.
constexpr qreal kWideWidth = 900;

} // namespace

RemoteArchiveState::RemoteArchiveState(QObject *parent) : QObject(parent)
{
    // A single shot, started afresh by each edit, gives one load for a burst of typing instead of
    // one per key.
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this, [this] { load(1); });
}

void RemoteArchiveState::setType(const QString &type)
{
    if (m_started || type == m_type) {
        return; // one kind for the page's whole life
    }
    m_type = type;
    emit typeChanged();
    // The filter rows and the column count depend on the kind too, but their properties notify
    // through these two signals, not through typeChanged().
    emit filtersChanged();
    emit layoutChanged();
}

QString RemoteArchiveState::title() const
{
    if (m_type == kMovie) {
        return tr("Movies");
    }
    return m_type == kTv ? tr("Series") : tr("Live TV");
}

QString RemoteArchiveState::searchHint() const
{
    if (m_type == kMovie) {
        return tr("Search movies");
    }
    return m_type == kTv ? tr("Search series") : tr("Search channels");
}

QString RemoteArchiveState::filterToolTip() const
{
    return live() ? tr("Country and filters") : tr("Filter and sort");
}

QString RemoteArchiveState::pageText() const
{
    // The plural form follows the number of titles, which stays a 64-bit figure in the text.
    const int count = static_cast<int>(std::min<qint64>(m_total, std::numeric_limits<int>::max()));
    //: %1 is the page shown, %2 the number of pages, %3 the number of titles.
    return tr("Page %1 of %2 · %3 titles", nullptr, count)
        .arg(m_page)
        .arg(m_totalPages)
        .arg(m_total);
}

bool RemoteArchiveState::canGoBack() const
{
    // m_page changes only when an answer is applied, so a step taken during a load would still
    // count from the old page.
    return m_status != Status::Loading && m_page > 1;
}

bool RemoteArchiveState::canGoForward() const
{
    return m_status != Status::Loading && m_page < m_totalPages;
}

void RemoteArchiveState::start()
{
    if (m_started) {
        return;
    }
    // From here on setType() is refused, so the page request and the choices request below are for
    // the same kind.
    m_started = true;
    load(1);
    loadChoices();
}

void RemoteArchiveState::load(qint64 target)
{
    // The task runs up to its first wait at once and goes on after the returned object is dropped.
    // Nobody receives its exceptions, so loadTask() handles failures itself.
    loadTask(target);
}

void RemoteArchiveState::firstPage()
{
    if (canGoBack()) {
        load(1);
    }
}

void RemoteArchiveState::previousPage()
{
    if (canGoBack()) {
        load(m_page - 1);
    }
}

void RemoteArchiveState::nextPage()
{
    if (canGoForward()) {
        bench::mark("next page");
        load(m_page + 1);
    }
}

void RemoteArchiveState::lastPage()
{
    if (canGoForward()) {
        load(m_totalPages);
    }
}

void RemoteArchiveState::retry()
{
    load(m_page);
}

QCoro::Task<> RemoteArchiveState::loadTask(qint64 target)
{
    QPointer self(this);
    // Each load remembers its own number. If a search starts load 2 while load 1 is waiting, the
    // answer to load 1 finds m_generation at 2 and is dropped.
    const int generation = ++m_generation;
    m_status = Status::Loading;
    m_error.clear();
    emit loadChanged();

    // The request works on copies, because the search text, filters and page may change while it
    // waits.
    CatalogApi::ArchiveQuery query = m_query;
    query.page = target;
    const QString type = m_type;
    try {
        const CatalogApi::ArchivePage answer = co_await CatalogApi::archivePage(type, query);
        // `self` has to be tested first: m_generation belongs to an object that may be gone.
        if (!self || generation != m_generation) {
            co_return; // closed, or overtaken by a newer load
        }
        QVariantList items;
        items.reserve(answer.entries.size());
        for (const QJsonObject &entry : answer.entries) {
            items.append(live() ? QVariant(channelCard(entry))
                                : QVariant::fromValue(MediaItem::fromJson(entry, type)));
        }
        applyPage(answer, std::move(items));
    } catch (const std::exception &e) {
        // The failure of an overtaken load is dropped as well, or it would show an error over the
        // newer one.
        if (!self || generation != m_generation) {
            co_return;
        }
        // The entries and the pagination keep the last page that loaded.
        m_error = quillar::errorText(e);
        m_status = Status::Failed;
        emit loadChanged();
    }
}

void RemoteArchiveState::applyPage(const CatalogApi::ArchivePage &page, QVariantList items)
{
    // Entries and items are replaced together and in the same order, because open() uses one index
    // for both lists.
    m_entries = page.entries;
    m_items = std::move(items);
    // The page number is the one the answer gives, which replaces the number asked for.
    m_page = page.page;
    m_totalPages = page.totalPages;
    m_total = page.total;
    m_status = m_items.isEmpty() ? Status::Empty : Status::Loaded;
    emit loadChanged();
}

QCoro::Task<> RemoteArchiveState::loadChoices()
{
    QPointer self(this);
    try {
        // No generation check is needed here, as start() makes this request only once.
        CatalogApi::ArchiveChoices answer = co_await CatalogApi::archiveChoices(m_type);
        if (!self) {
            co_return;
        }
        m_countries = answer.countries;
        m_choices = answer.choices;
        emit filtersChanged();
    } catch (const std::exception &) {
        // Without choices the sheet offers its "all" entries only.
    }
}

void RemoteArchiveState::editSearch(const QString &text)
{
    m_debounce.stop();
    const QString trimmed = text.trimmed();
    if (trimmed != m_query.search) {
        m_query.search = trimmed;
        emit searchTextChanged();
    }
    // The timer starts even if the trimmed text is unchanged, so typing just a space also loads
    // page 1 after the pause.
    m_debounce.start(timings().debounce);
}

QVariantList RemoteArchiveState::filterRows() const
{
    return archiveFilterRows(m_type, m_query, m_countries, m_choices);
}

void RemoteArchiveState::openFilters()
{
    if (!m_filtersOpen) {
        m_filtersOpen = true;
        emit filtersOpenChanged();
    }
}

void RemoteArchiveState::closeFilters()
{
    if (!m_filtersOpen) {
        return;
    }
    m_filtersOpen = false;
    emit filtersOpenChanged();
    // Back to page 1, since the page shown may not exist under the new filters; choose() itself
    // loads nothing.
    load(1);
}

void RemoteArchiveState::choose(const QString &field, const QString &value)
{
    // Points at the query field to change and stays null for an unknown field name, which is then
    // ignored.
    QString *slot = nullptr;
    if (field == QLatin1String("sort")) {
        if (value.isEmpty()) {
            return; // the sort always has a value
        }
        slot = &m_query.sort;
    } else if (field == QLatin1String("country")) {
        slot = &m_query.country;
    } else if (field == QLatin1String("year")) {
        slot = &m_query.year;
    } else if (field == QLatin1String("genre")) {
        slot = &m_query.genre;
    } else if (field == QLatin1String("category")) {
        slot = &m_query.category;
    } else if (field == QLatin1String("status")) {
        slot = &m_query.status;
    }
    if (slot != nullptr && *slot != value) {
        *slot = value;
        emit filtersChanged();
    }
}

void RemoteArchiveState::resetFilters()
{
    m_query.country.clear();
    m_query.year.clear();
    m_query.genre.clear();
    m_query.category.clear();
    m_query.status.clear();
    m_query.sort = kPopular;
    emit filtersChanged();
    // Comes last because closing the sheet starts the load, which copies the query as it stands at
    // that moment.
    closeFilters();
}

void RemoteArchiveState::open(int index)
{
    if (index < 0 || index >= m_entries.size()) {
        return;
    }
    if (live()) {
        // The full record is passed on, because the card map in m_items holds only the texts to
        // display.
        playChannel(m_entries.at(index));
    } else {
        openDetail(m_items.at(index).value<MediaItem>());
    }
}

// `channel` is taken by value so that it outlives a page change during sign-in.
QCoro::Task<> RemoteArchiveState::playChannel(QJsonObject channel)
{
    QPointer self(this);
    try {
        const bool signedIn = co_await passSignInGate();
        if (!self || !signedIn) {
            co_return; // closed during sign-in, or the sign-in was cancelled
        }
        openChannel(channel);
    } catch (const std::exception &e) {
        if (self) {
            showMessage(self, quillar::errorText(e));
        }
    }
}

void RemoteArchiveState::setWindowWidth(qreal width)
{
    // qFuzzyCompare() does not work against 0, which is the starting value and a normal inset;
    // adding 1 to both sides avoids that.
    if (!qFuzzyCompare(width + 1, m_windowWidth + 1)) {
        m_windowWidth = width;
        emit layoutChanged();
    }
}

void RemoteArchiveState::setViewHeight(qreal height)
{
    if (!qFuzzyCompare(height + 1, m_viewHeight + 1)) {
        m_viewHeight = height;
        emit layoutChanged();
    }
}

void RemoteArchiveState::setBottomInset(qreal inset)
{
    if (!qFuzzyCompare(inset + 1, m_bottomInset + 1)) {
        m_bottomInset = inset;
        emit layoutChanged();
    }
}

int RemoteArchiveState::columnsFor(const QString &type, qreal windowWidth)
{
    const bool channels = type == QLatin1String("live");
    // Tested from the widest down: a window 1280 wide fails the first test and passes the second,
    // giving 5 columns, or 4 for channels.
    if (windowWidth >= 1400) {
        return channels ? 5 : 7;
    }
    if (windowWidth >= kWideWidth) {
        return channels ? 4 : 5;
    }
    return windowWidth >= 600 ? 3 : 2;
}

bool RemoteArchiveState::compact() const
{
    // A view height that has not been set yet is 0 and therefore counts as compact.
    return m_bottomInset > 0 || m_viewHeight < 300;
}

int RemoteArchiveState::leftMargin() const
{
    return m_windowWidth >= kWideWidth ? 132 : 18;
}

int RemoteArchiveState::rightMargin() const
{
    // Width is decided first, so a wide window keeps 108 even when compact; at 800 wide with a
    // keyboard open the margin is 78.
    if (m_windowWidth >= kWideWidth) {
        return 108;
    }
    return compact() ? 78 : 18;
}

} // namespace quillar
