#pragma once

#include "service/ViewingProgress.h"

#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QThreadPool;

namespace quillar {

// The signed-in user's viewing history: how far they got in each movie and episode, kept on
// this machine per service origin and user id (see ViewingStore.h), so two accounts or two
// services never see each other's progress. It follows the session: signing in, out or as
// someone else switches to that user's history at once. A user record without an "id" keeps
// nothing. At most kMaxEntries titles, the most recently changed.
//
// The history lives in memory; every change is written to its file on a writer thread of its
// own, in order, so the UI thread never waits on the disk.
class ViewingHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxEntries = 500;

    static ViewingHistory *instance();
    ~ViewingHistory() override;

    // Whether a user whose history can be kept is signed in.
    [[nodiscard]] bool active() const { return !m_path.isEmpty(); }
    // The file of the current user's history; empty when none is kept.
    [[nodiscard]] QString filePath() const { return m_path; }

    [[nodiscard]] std::optional<ViewingEntry> entry(const QString &contentType,
                                                    qint64 contentId) const;
    // Where playback of the title starts when resumed; 0 when it is not in progress.
    [[nodiscard]] double resumePositionOf(const QString &contentType, qint64 contentId) const;
    // The titles in progress, most recently changed first, at most `limit`.
    [[nodiscard]] QList<ViewingEntry> inProgress(int limit) const;
    // Every entry, most recently changed first.
    [[nodiscard]] QList<ViewingEntry> entries() const;

    // Notes that `title` (its ids, type and card fields) was played to `position` of `duration`
    // seconds, or to its end. A finished title is marked watched and its position dropped; a
    // title seen too little to count is only updated when it is already kept (so starting over
    // takes it out of progress). Unknown durations and live channels record nothing.
    void record(const ViewingEntry &title, double position, double duration, bool reachedEnd);
    // Empties the current user's history.
    void clear();

    // Reads the history of the session's user if that is another than the current one (another
    // user, service origin or preference folder).
    void followSession();
    // The folder the histories live in; empty restores the default. Rereads. For tests.
    void setDirectory(const QString &directory);
    // Waits until every change so far is on disk (at quit, and in tests).
    void waitForWrites();

Q_SIGNALS:
    void changed();

private:
    ViewingHistory();
    void save();
    void trim();

    QString m_directory;
    QString m_path;
    QHash<QString, ViewingEntry> m_entries;
    std::unique_ptr<QThreadPool> m_writer;
};

} // namespace quillar
