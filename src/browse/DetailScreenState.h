#pragma once

#include "playback/EpisodeQueue.h"
#include "service/MediaItem.h"
#include "service/ViewingProgress.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace quillar {

// The state of one title's page: the detail record and the similar titles,
// loaded once when the title is given, and the page's actions (play, My List,
// an episode's play button, a cast entry, back).
//
// The header texts come from the item as the card had it; the detail record
// gives the people and, for a series, the seasons and the playable queue.
class DetailScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The title as its card had it. Set once, when the page is made; that
    // starts the load.
    Q_PROPERTY(quillar::MediaItem item READ mediaItem WRITE setItem NOTIFY itemChanged REQUIRED)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY itemChanged)
    Q_PROPERTY(QString overview READ overview NOTIFY itemChanged)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY itemChanged)
    Q_PROPERTY(bool series READ series NOTIFY itemChanged)
    // "Episodes" for a series, "Play" otherwise; both start playback.
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY itemChanged)

    Q_PROPERTY(Status status READ status NOTIFY loadChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY loadChanged)

    // Cast and crew, at most 24: maps with id (its text; "0" when not a
    // positive number), name, profileUrl, role (the line under the name) and
    // opensPerson.
    Q_PROPERTY(QVariantList people READ people NOTIFY loadChanged)
    // Seasons in the service's order: maps with name and episodes; each
    // episode a map with id (its text), line ("N. title"), overview, stillUrl,
    // hasSources, playable (has a place in the queue) and playName.
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY loadChanged)
    // Up to 7 similar titles (MediaItems in QVariants).
    Q_PROPERTY(QVariantList similar READ similar NOTIFY loadChanged)
    // The playable episode ids in playing order.
    Q_PROPERTY(QVariantList queue READ queueVariant NOTIFY loadChanged)

    // The signed-in user's progress in this title (from the viewing history, following it).
    // A movie in progress shows a bar at `progress` (0..1) with `timeLeftText` ("34 min left"),
    // and "Start over" beside Play, which then resumes.
    Q_PROPERTY(bool inProgress READ inProgress NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString timeLeftText READ timeLeftText NOTIFY progressChanged)
    Q_PROPERTY(QString startOverLabel READ startOverLabel CONSTANT)
    // Per episode id (text): a map with progress (0..1, 0 when not in progress) and watched.
    Q_PROPERTY(QVariantMap episodeProgress READ episodeProgress NOTIFY progressChanged)
    Q_PROPERTY(QString watchedLabel READ watchedLabel CONSTANT)

public:
    enum class Status
    {
        Idle,
        Loading,
        Loaded,
        Failed
    };
    Q_ENUM(Status)

    static constexpr int kMaxPeople = 24;
    static constexpr int kMaxSimilar = 7;

    explicit DetailScreenState(QObject *parent = nullptr);

    [[nodiscard]] const MediaItem &mediaItem() const { return m_item; }
    void setItem(const MediaItem &item);

    [[nodiscard]] QString title() const { return m_item.title; }
    [[nodiscard]] QString infoLine() const { return m_item.infoLine(); }
    [[nodiscard]] QString overview() const { return m_item.overview; }
    [[nodiscard]] QString backdropUrl() const { return m_item.backdropUrl; }
    [[nodiscard]] bool series() const;
    [[nodiscard]] QString playLabel() const;

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] QString errorText() const { return m_error; }

    [[nodiscard]] QVariantList people() const { return m_people; }
    [[nodiscard]] QVariantList seasons() const { return m_seasons; }
    [[nodiscard]] QVariantList similar() const;
    [[nodiscard]] QList<MediaItem> similarItems() const { return m_similar; }
    [[nodiscard]] const EpisodeQueue &episodeQueue() const { return m_queue; }
    [[nodiscard]] QVariantList queueVariant() const { return episodeQueueToVariant(m_queue); }
    [[nodiscard]] const QJsonObject &detail() const { return m_detail; }

    [[nodiscard]] bool inProgress() const;
    [[nodiscard]] double progress() const;
    [[nodiscard]] QString timeLeftText() const;
    [[nodiscard]] static QString startOverLabel() { return tr("Start over"); }
    [[nodiscard]] QVariantMap episodeProgress() const;
    [[nodiscard]] static QString watchedLabel() { return tr("Watched"); }
    // "%n min left" for `seconds` left, whole minutes rounded up, at least 1.
    [[nodiscard]] static QString timeLeftFor(double seconds);

    // Loads again after a failure (the page's "Retry").
    Q_INVOKABLE void reload();
    // Starts playback of the title (through the sign-in gate); a movie in progress resumes.
    Q_INVOKABLE void play();
    // Plays the movie from the beginning (through the sign-in gate).
    Q_INVOKABLE void startOver();
    // Adds the title to My List (through the sign-in gate).
    Q_INVOKABLE void save();
    // An episode's play button, with the episode's id as text (QML's numbers
    // cannot hold every 64-bit id): signed out, only opens the sign-in screen;
    // signed in, opens the player at the episode's place in the queue.
    Q_INVOKABLE void playEpisode(const QString &episodeId);
    // A cast entry was activated: opens the person's page when it has an id.
    Q_INVOKABLE void openPerson(int index);
    // A similar title was activated.
    Q_INVOKABLE void openSimilar(int index);
    // Closes this page.
    Q_INVOKABLE void back();

    // The similar-title rule: candidates in list order whose id differs from
    // the item's and whose genre contains the item's first genre (the part
    // before " · "), or every other candidate when the item has no genre;
    // at most kMaxSimilar.
    static QList<MediaItem> similarTitles(const MediaItem &item,
                                          const QList<MediaItem> &candidates);
    // The small line under a cast entry's name.
    static QString roleLine(const QJsonObject &person);

Q_SIGNALS:
    void itemChanged();
    void loadChanged();
    void progressChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> playTask(bool fromStart = false);
    QCoro::Task<> saveTask();
    void applyDetail(const QJsonObject &detail, QList<MediaItem> similar);
    void openPlayer(qint64 contentId, const QString &contentType, const EpisodeQueue &queue,
                    int index, bool fromStart = false);
    [[nodiscard]] std::optional<ViewingEntry> movieProgress() const;

    MediaItem m_item;
    bool m_hasItem = false;
    Status m_status = Status::Idle;
    QString m_error;
    int m_generation = 0;
    QJsonObject m_detail;
    QVariantList m_people;
    QVariantList m_seasons;
    QList<MediaItem> m_similar;
    EpisodeQueue m_queue;
};

} // namespace quillar
