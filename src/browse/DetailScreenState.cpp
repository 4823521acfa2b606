/*
 * Drives one title's page. setItem() stores the card's item once and starts load(), which fetches
 * the detail record, then the candidate list, and hands the results to applyDetail() to fill
 * people, seasons, similar titles and the episode queue. Progress is not stored here: it is read
 * from the viewing history when asked for, and the history's change signal is passed on. play(),
 * startOver() and save() start coroutines that wait at the sign-in gate. The page may be deleted
 * during a wait, so the coroutines watch it through a QPointer and check that before using the
 * page again.
 */
#include "browse/DetailScreenState.h"

#include "account/SignInGate.h"
#include "browse/OpenDetail.h"
#include "platform/MessageQueue.h"
#include "platform/Navigator.h"
#include "playback/PlayerRequest.h"
#include "service/Api.h"
#include "service/CatalogApi.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/Session.h"
#include "service/ViewingHistory.h"

#include <cmath>
#include <QJsonArray>
#include <QPointer>

namespace quillar {

namespace {

const QString kTv = QStringLiteral("tv");
const QString kGenreSeparator = QStringLiteral(" \u00B7 ");
// Only marked for translation here; the context has to name the class whose tr() looks the text up
// later.
const char *const kNoPlayableEpisode =
    QT_TRANSLATE_NOOP("quillar::DetailScreenState", "No playable episode is available.");

QVariantMap personEntry(const QJsonObject &person)
{
    const std::optional<qint64> id = json::wholeNumber(person.value(QLatin1String("id")));
    // Missing, zero and negative ids all become 0, which turns opensPerson off; *id is read only
    // when it is above 0 and so present.
    const qint64 personId = id.value_or(0) > 0 ? *id : 0;
    return {
        {QStringLiteral("id"), QString::number(personId)},
        {QStringLiteral("name"), json::scalarText(person.value(QLatin1String("name")))},
        {QStringLiteral("profileUrl"),
         json::scalarText(person.value(QLatin1String("profile_url")))},
        {QStringLiteral("role"), DetailScreenState::roleLine(person)},
        {QStringLiteral("opensPerson"), personId > 0},
    };
}

QVariantMap episodeEntry(const QJsonObject &episode, const EpisodeQueue &queue)
{
    const QJsonValue sources = episode.value(QLatin1String("source_count"));
    // Only a JSON number counts: 2 gives true, while the text "2", null or a missing field gives
    // false.
    const bool hasSources = sources.isDouble() && sources.toDouble() > 0;
    const std::optional<qint64> id = json::wholeNumber(episode.value(QLatin1String("id")));
    // An episode with sources is in the queue unless its id is unusable; only
    // then is there something to play.
    const bool playable = hasSources && id.has_value() && indexOfEpisode(queue, *id) >= 0;
    const QString number = json::scalarText(episode.value(QLatin1String("episode_number")));
    return {
        {QStringLiteral("id"), QString::number(id.value_or(0))},
        {QStringLiteral("line"),
         number + QStringLiteral(". ") + json::scalarText(episode.value(QLatin1String("title")))},
        {QStringLiteral("overview"), json::scalarText(episode.value(QLatin1String("overview")))},
        {QStringLiteral("stillUrl"), json::scalarText(episode.value(QLatin1String("still_url")))},
        {QStringLiteral("hasSources"), hasSources},
        {QStringLiteral("playable"), playable},
        {QStringLiteral("playName"), DetailScreenState::tr("Play episode %1").arg(number)},
    };
}

} // namespace

DetailScreenState::DetailScreenState(QObject *parent) : QObject(parent)
{
    // Forwards signal to signal; the progress getters look the history up afresh, so no stored
    // value needs updating.
    connect(ViewingHistory::instance(), &ViewingHistory::changed, this,
            &DetailScreenState::progressChanged);
}

void DetailScreenState::setItem(const MediaItem &item)
{
    if (m_hasItem) {
        // The page shows one title for its whole life.
        return;
    }
    // Stored before the signal and the load, as both lead to reads of it.
    m_item = item;
    m_hasItem = true;
    emit itemChanged();
    load();
}

bool DetailScreenState::series() const
{
    return m_item.type == kTv;
}

QString DetailScreenState::playLabel() const
{
    return series() ? tr("Episodes") : tr("Play");
}

QVariantList DetailScreenState::similar() const
{
    QVariantList list;
    list.reserve(m_similar.size());
    for (const MediaItem &item : m_similar) {
        list.append(QVariant::fromValue(item));
    }
    return list;
}

QList<MediaItem> DetailScreenState::similarTitles(const MediaItem &item,
                                                  const QList<MediaItem> &candidates)
{
    // "Drama · Crime" is cut at 5, leaving "Drama"; a genre without the separator is used whole.
    const qsizetype cut = item.genre.indexOf(kGenreSeparator);
    const QString firstGenre = cut >= 0 ? item.genre.left(cut) : item.genre;
    QList<MediaItem> kept;
    for (const MediaItem &candidate : candidates) {
        if (kept.size() >= kMaxSimilar) {
            break;
        }
        if (candidate.id == item.id) {
            continue;
        }
        // A case-sensitive substring test: "Drama" matches "Crime · Drama" but not "drama".
        if (item.genre.isEmpty() || candidate.genre.contains(firstGenre, Qt::CaseSensitive)) {
            kept.append(candidate);
        }
    }
    return kept;
}

QString DetailScreenState::roleLine(const QJsonObject &person)
{
    // A cast entry shows the character, any other entry its role, such as "Director". Only a
    // missing or null value falls back to "Cast" or "Crew"; an empty string does not.
    const QJsonValue role = person.value(QLatin1String("role"));
    if (role.isString() && role.toString() == QLatin1String("Cast")) {
        const QJsonValue character = person.value(QLatin1String("character"));
        return character.isUndefined() || character.isNull() ? tr("Cast")
                                                             : json::scalarText(character);
    }
    return role.isUndefined() || role.isNull() ? tr("Crew") : json::scalarText(role);
}

void DetailScreenState::reload()
{
    // Refused before an item is set and while a load is running, so that two do not overlap. A
    // loaded page may load again too, not just a failed one.
    if (m_hasItem && m_status != Status::Loading) {
        load();
    }
}

QCoro::Task<> DetailScreenState::load()
{
    QPointer self(this);
    // Copied into the coroutine, since the members may be gone once an await resumes.
    const MediaItem item = m_item;
    // Each load takes a new number; after an await, a load whose number is no longer current drops
    // its result.
    const int generation = ++m_generation;
    // The previous people, seasons and queue stay in place until applyDetail() replaces them, so
    // they also survive a failed reload.
    m_status = Status::Loading;
    m_error.clear();
    emit loadChanged();
    try {
        CatalogApi catalog;
        const QJsonObject record = co_await catalog.detail(item);
        // self is tested first, because m_generation cannot be read once the page is deleted.
        if (!self || generation != m_generation) {
            co_return;
        }
        // The candidates are asked for only once the detail has arrived.
        // (Not a conditional expression: GCC 12 mishandles co_await inside one.)
        QList<MediaItem> candidates;
        if (item.type == kTv) {
            candidates = co_await catalog.tv();
        } else {
            candidates = co_await catalog.movies();
        }
        if (!self || generation != m_generation) {
            co_return;
        }
        applyDetail(record, similarTitles(item, candidates));
    } catch (const std::exception &e) {
        // A late failure must not touch a deleted page or overwrite the state of a newer load.
        if (!self || generation != m_generation) {
            co_return;
        }
        m_status = Status::Failed;
        m_error = quillar::errorText(e);
        emit loadChanged();
    }
}

void DetailScreenState::applyDetail(const QJsonObject &detail, QList<MediaItem> similar)
{
    m_detail = detail;
    m_similar = std::move(similar);
    // Must come before the seasons are built: episodeEntry() looks each episode up in m_queue to
    // decide whether it is playable.
    m_queue = playableEpisodeQueue(detail);

    m_people.clear();
    // toArray() gives an empty array for a missing or mistyped field, so the page then simply has
    // no people; seasons and episodes below work the same way.
    const QJsonArray people = detail.value(QLatin1String("people")).toArray();
    for (const QJsonValue &person : people) {
        if (m_people.size() >= kMaxPeople) {
            break;
        }
        m_people.append(personEntry(person.toObject()));
    }

    m_seasons.clear();
    if (series()) {
        const QJsonArray seasons = detail.value(QLatin1String("season_list")).toArray();
        for (const QJsonValue &value : seasons) {
            const QJsonObject season = value.toObject();
            QVariantList episodes;
            const QJsonArray list = season.value(QLatin1String("episodes")).toArray();
            for (const QJsonValue &episode : list) {
                episodes.append(episodeEntry(episode.toObject(), m_queue));
            }
            m_seasons.append(QVariantMap{
                {QStringLiteral("name"), json::scalarText(season.value(QLatin1String("name")))},
                {QStringLiteral("episodes"), episodes},
            });
        }
    }

    // Set after all the lists, with one signal for everything, so bindings run again on a
    // completely filled page.
    m_status = Status::Loaded;
    m_error.clear();
    emit loadChanged();
    emit progressChanged(); // the episodes' marks
}

void DetailScreenState::play()
{
    playTask();
}

void DetailScreenState::startOver()
{
    playTask(true);
}

// A series, a movie without history and an entry not in progress all give no value, so
// inProgress(), progress() and timeLeftText() agree with one another.
std::optional<ViewingEntry> DetailScreenState::movieProgress() const
{
    if (series()) {
        return std::nullopt;
    }
    std::optional<ViewingEntry> entry =
        ViewingHistory::instance()->entry(QStringLiteral("movie"), m_item.id);
    if (!entry || !entry->inProgress()) {
        return std::nullopt;
    }
    return entry;
}

bool DetailScreenState::inProgress() const
{
    return movieProgress().has_value();
}

double DetailScreenState::progress() const
{
    const std::optional<ViewingEntry> entry = movieProgress();
    return entry ? entry->fraction() : 0;
}

QString DetailScreenState::timeLeftFor(double seconds)
{
    // Rounded up: 61 seconds gives 2 minutes, 60 gives 1. Zero and negative values are raised to
    // 1, and NaN or infinity skips the cast to int, which is undefined for them.
    const int minutes =
        std::isfinite(seconds) ? std::max(1, static_cast<int>(std::ceil(seconds / 60))) : 1;
    return tr("%n min left", nullptr, minutes);
}

QString DetailScreenState::timeLeftText() const
{
    const std::optional<ViewingEntry> entry = movieProgress();
    return entry ? timeLeftFor(entry->duration - entry->position) : QString();
}

QVariantMap DetailScreenState::episodeProgress() const
{
    QVariantMap out;
    if (!series()) {
        return out;
    }
    const ViewingHistory *history = ViewingHistory::instance();
    // Covers only queued episodes, and those without a history entry get no key, so a reader must
    // take a missing key as no progress.
    for (const EpisodePlaybackItem &episode : m_queue) {
        const std::optional<ViewingEntry> entry =
            history->entry(QStringLiteral("episode"), episode.id);
        if (!entry) {
            continue;
        }
        out.insert(
            QString::number(episode.id),
            QVariantMap{{QStringLiteral("progress"), entry->inProgress() ? entry->fraction() : 0.0},
                        {QStringLiteral("watched"), entry->watched}});
    }
    return out;
}

QCoro::Task<> DetailScreenState::playTask(bool fromStart)
{
    QPointer self(this);
    try {
        const bool signedIn = co_await passSignInGate();
        if (!self || !signedIn) {
            // Closed during sign-in, or the user went back without signing in.
            co_return;
        }
        if (!series()) {
            // A movie has no queue, hence the empty list and index -1. fromStart is passed on only
            // here.
            openPlayer(m_item.id, QStringLiteral("movie"), {}, -1, fromStart);
            co_return;
        }
        const EpisodeQueue queue = playableEpisodeQueue(m_detail);
        if (queue.isEmpty()) {
            showMessage(this, tr(kNoPlayableEpisode));
            co_return;
        }
        // A series starts at the first queue entry, whatever the history says about later
        // episodes.
        openPlayer(queue.first().id, QStringLiteral("episode"), queue, 0);
    } catch (const std::exception &e) {
        if (self) {
            showMessage(self, quillar::errorText(e));
        }
    }
}

void DetailScreenState::playEpisode(const QString &episodeId)
{
    if (!Session::instance()->signedIn()) {
        // Only the sign-in screen; the user presses the button again afterwards.
        openScreen(QStringLiteral("AuthScreen"));
        return;
    }
    // toLongLong() returns 0 for text such as "12a", so isNumber is what keeps that from being
    // looked up as episode 0.
    bool isNumber = false;
    const qint64 id = episodeId.toLongLong(&isNumber);
    const qsizetype index = isNumber ? indexOfEpisode(m_queue, id) : -1;
    if (index < 0) {
        showMessage(this, tr(kNoPlayableEpisode));
        return;
    }
    openPlayer(id, QStringLiteral("episode"), m_queue, static_cast<int>(index));
}

// contentId is the movie's or the episode's id; for a series the title's own id travels as
// seriesId. An index outside the queue leaves the title empty rather than reading past the end.
void DetailScreenState::openPlayer(qint64 contentId, const QString &contentType,
                                   const EpisodeQueue &queue, int index, bool fromStart)
{
    PlayerRequest request{contentId, contentType, {}, queue, index};
    request.posterUrl = m_item.posterUrl;
    request.item = m_item;
    request.fromStart = fromStart;
    if (series()) {
        request.seriesId = m_item.id;
        request.seriesName = m_item.title;
        request.title = index >= 0 && index < queue.size() ? queue.at(index).title : QString();
    } else {
        request.title = m_item.title;
    }
    // Qualified, because the member of the same name hides the free function.
    quillar::openPlayer(request);
}

void DetailScreenState::save()
{
    saveTask();
}

QCoro::Task<> DetailScreenState::saveTask()
{
    QPointer self(this);
    // With this copy the save can still be sent after the page has closed; only the message is
    // then left out.
    const MediaItem item = m_item;
    try {
        if (!co_await passSignInGate()) {
            co_return;
        }
        JsonFields body;
        body.append({QStringLiteral("content_type"), QJsonValue(item.type)});
        body.append({QStringLiteral("content_id"), QJsonValue(item.id)});
        co_await Api::post(QStringLiteral("/my-list"), std::move(body));
        if (self) {
            showMessage(self, tr("Added to My List"));
        }
    } catch (const std::exception &e) {
        if (self) {
            showMessage(self, quillar::errorText(e));
        }
    }
}

void DetailScreenState::openPerson(int index)
{
    if (index < 0 || index >= m_people.size()) {
        return;
    }
    const QVariantMap person = m_people.at(index).toMap();
    // False for entries whose id personEntry() turned into 0, which have no page to open.
    if (!person.value(QStringLiteral("opensPerson")).toBool()) {
        return;
    }
    // The id stays text on its way through QML.
    openScreen(QStringLiteral("PersonScreen"),
               {{QStringLiteral("personId"), person.value(QStringLiteral("id")).toString()},
                {QStringLiteral("name"), person.value(QStringLiteral("name")).toString()}});
}

void DetailScreenState::openSimilar(int index)
{
    if (index >= 0 && index < m_similar.size()) {
        // This page keeps its one item, so a similar title is opened through openDetail() instead
        // of being loaded here.
        openDetail(m_similar.at(index));
    }
}

void DetailScreenState::back()
{
    // Without a Navigator there is nothing to pop from, and the call does nothing.
    if (Navigator *navigator = Navigator::instance()) {
        navigator->pop(this);
    }
}

} // namespace quillar
