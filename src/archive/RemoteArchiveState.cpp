#include "archive/RemoteArchiveState.h"

#include "account/SignInGate.h"
#include "browse/OpenDetail.h"
#include "platform/MessageQueue.h"
#include "platform/Timings.h"
#include "playback/OpenChannel.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MediaItem.h"

#include <QPointer>

namespace quillar {

namespace {

const QString kMovie = QStringLiteral("movie");
const QString kTv = QStringLiteral("tv");
const QString kPopular = QStringLiteral("popular");
const QString kSeparator = QStringLiteral(" \u00B7 ");

constexpr qreal kWideWidth = 900;

QVariantMap choice(const QString &value, const QString &label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// One drop-down of the filter sheet: its "all" entry (or none, for the sort)
// and the choices, with the entry that holds `current`.
QVariantMap filterRow(const QString &field, const QVariantList &choices, const QString &current)
{
    int index = -1;
    QString label = current;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const QVariantMap entry = choices.at(i).toMap();
        if (entry.value(QStringLiteral("value")).toString() == current) {
            index = static_cast<int>(i);
            label = entry.value(QStringLiteral("label")).toString();
            break;
        }
    }
    return {{QStringLiteral("field"), field},
            {QStringLiteral("choices"), choices},
            {QStringLiteral("currentIndex"), index},
            {QStringLiteral("currentLabel"), label}};
}

// "All …" followed by one choice per element of `source` (none when it is not
// a list); `entry` gives an element's value and label.
template<typename Entry>
QVariantList choicesOf(const QString &allLabel, const QJsonValue &source, Entry entry)
{
    QVariantList list{choice(QString(), allLabel)};
    const QJsonArray array = source.toArray();
    for (const QJsonValue &element : array) {
        const auto [value, label] = entry(element);
        list.append(choice(value, label));
    }
    return list;
}

QPair<QString, QString> plainEntry(const QJsonValue &element)
{
    const QString text = json::text(element);
    return {text, text};
}

QPair<QString, QString> categoryEntry(const QJsonValue &element)
{
    const QJsonObject record = element.toObject();
    return {json::text(record.value(QLatin1String("id"))),
            json::text(record.value(QLatin1String("name")))};
}

QPair<QString, QString> countryEntry(const QJsonValue &element)
{
    const QJsonObject record = element.toObject();
    return {json::text(record.value(QLatin1String("code"))),
            json::text(record.value(QLatin1String("flag"))) + QLatin1Char(' ') +
                json::text(record.value(QLatin1String("name")))};
}

QVariantList sortChoices()
{
    return {
        choice(QStringLiteral("popular"), QStringLiteral("Sort: Popular")),
        choice(QStringLiteral("recent"), QStringLiteral("Sort: Latest upload")),
        choice(QStringLiteral("rating"), QStringLiteral("Sort: Rating")),
        choice(QStringLiteral("year"), QStringLiteral("Sort: Release year")),
        choice(QStringLiteral("title"), QStringLiteral("Sort: A\u2013Z")),
    };
}

// What a channel card shows of a channel record.
QVariantMap channelCard(const QJsonObject &channel)
{
    const QJsonValue quality = channel.value(QLatin1String("quality"));
    const QString qualityText = json::text(quality);
    return {
        {QStringLiteral("name"), json::text(channel.value(QLatin1String("name")))},
        {QStringLiteral("logoUrl"), json::text(channel.value(QLatin1String("logo_url")))},
        {QStringLiteral("detailLine"),
         json::text(channel.value(QLatin1String("country_name"))) + kSeparator +
             (qualityText.isEmpty() ? QStringLiteral("Live") : qualityText)},
    };
}

} // namespace

RemoteArchiveState::RemoteArchiveState(QObject *parent) : QObject(parent)
{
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
    emit filtersChanged();
    emit layoutChanged();
}

QString RemoteArchiveState::title() const
{
    if (m_type == kMovie) {
        return QStringLiteral("Movies");
    }
    return m_type == kTv ? QStringLiteral("Series") : QStringLiteral("Live TV");
}

QString RemoteArchiveState::searchHint() const
{
    if (m_type == kMovie) {
        return QStringLiteral("Search movies");
    }
    return m_type == kTv ? QStringLiteral("Search series") : QStringLiteral("Search channels");
}

QString RemoteArchiveState::filterToolTip() const
{
    return live() ? QStringLiteral("Country and filters") : QStringLiteral("Filter and sort");
}

QString RemoteArchiveState::pageText() const
{
    return QStringLiteral("Page %1 of %2 \u00B7 %3 titles")
        .arg(m_page)
        .arg(m_totalPages)
        .arg(m_total);
}

bool RemoteArchiveState::canGoBack() const
{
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
    m_started = true;
    load(1);
    loadChoices();
}

void RemoteArchiveState::load(int target)
{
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
        load(static_cast<int>(m_page - 1));
    }
}

void RemoteArchiveState::nextPage()
{
    if (canGoForward()) {
        load(static_cast<int>(m_page + 1));
    }
}

void RemoteArchiveState::lastPage()
{
    if (canGoForward()) {
        load(static_cast<int>(m_totalPages));
    }
}

void RemoteArchiveState::retry()
{
    load(static_cast<int>(m_page));
}

QCoro::Task<> RemoteArchiveState::loadTask(int target)
{
    QPointer self(this);
    const int generation = ++m_generation;
    m_status = Status::Loading;
    m_error.clear();
    emit loadChanged();

    CatalogApi::ArchiveQuery query = m_query;
    query.page = target;
    const QString type = m_type;
    try {
        const CatalogApi::ArchivePage answer = co_await CatalogApi::archivePage(type, query);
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
    m_entries = page.entries;
    m_items = std::move(items);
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
    m_debounce.start(timings().debounce);
}

QVariantList RemoteArchiveState::filterRows() const
{
    QVariantList rows;
    if (m_type == kMovie) {
        rows.append(filterRow(QStringLiteral("sort"), sortChoices(), m_query.sort));
    }
    if (live()) {
        rows.append(filterRow(QStringLiteral("country"),
                              choicesOf(QStringLiteral("All countries"), m_countries, countryEntry),
                              m_query.country));
    } else {
        rows.append(filterRow(QStringLiteral("year"),
                              choicesOf(QStringLiteral("All years"),
                                        m_choices.value(QLatin1String("years")), plainEntry),
                              m_query.year));
    }
    if (m_type == kMovie) {
        rows.append(filterRow(QStringLiteral("genre"),
                              choicesOf(QStringLiteral("All genres"),
                                        m_choices.value(QLatin1String("genres")), plainEntry),
                              m_query.genre));
    } else if (m_type == kTv) {
        rows.append(filterRow(QStringLiteral("status"),
                              choicesOf(QStringLiteral("All series statuses"),
                                        m_choices.value(QLatin1String("statuses")), plainEntry),
                              m_query.status));
    } else {
        rows.append(
            filterRow(QStringLiteral("category"),
                      choicesOf(QStringLiteral("All categories"),
                                m_choices.value(QLatin1String("categories")), categoryEntry),
                      m_query.category));
    }
    return rows;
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
    load(1);
}

void RemoteArchiveState::choose(const QString &field, const QString &value)
{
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
    closeFilters();
}

void RemoteArchiveState::open(int index)
{
    if (index < 0 || index >= m_entries.size()) {
        return;
    }
    if (live()) {
        playChannel(m_entries.at(index));
    } else {
        openDetail(m_items.at(index).value<MediaItem>());
    }
}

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
    return m_bottomInset > 0 || m_viewHeight < 300;
}

int RemoteArchiveState::leftMargin() const
{
    return m_windowWidth >= kWideWidth ? 132 : 18;
}

int RemoteArchiveState::rightMargin() const
{
    if (m_windowWidth >= kWideWidth) {
        return 108;
    }
    return compact() ? 78 : 18;
}

} // namespace quillar
