/*
 * Holds one user's viewing entries in memory and mirrors each change to that user's file.
 * followSession() works out the file from the directory, the service origin and the user id, and
 * loads it when it differs from the current one. record() and clear() then change the hash, encode
 * the full list and queue it for the single writer thread. An empty m_path means no history is
 * kept, and both calls then do nothing. Queued writes are waited for before another file is read,
 * so a switch away and back finds the latest state.
 */
#include "service/ViewingHistory.h"

#include "platform/ViewingStore.h"
#include "service/Json.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDateTime>
#include <QThreadPool>

namespace quillar {

namespace {

// Newest first. Equal times are settled by the key, because a hash has no stable order and the
// list, and what trim() drops, would otherwise vary.
bool recent(const ViewingEntry &a, const ViewingEntry &b)
{
    return a.updatedAt != b.updatedAt ? a.updatedAt > b.updatedAt : a.key() < b.key();
}

// The "id" of the stored user record as text; empty when there is none.
QString userIdOf(const std::optional<QJsonObject> &user)
{
    if (!user) {
        return {};
    }
    const QJsonValue id = user->value(QLatin1String("id"));
    // A numeric 42 and the text "42" both give "42" and so the same file. An id of any other kind
    // gives an empty string, which turns the history off.
    if (const std::optional<qint64> number = json::wholeNumber(id)) {
        return QString::number(*number);
    }
    return id.isString() ? id.toString() : QString();
}

} // namespace

ViewingHistory *ViewingHistory::instance()
{
    // Built once and never deleted, so the destructor does not flush at exit; the aboutToQuit
    // connection does that.
    static ViewingHistory *history = [] {
        auto *h = new ViewingHistory;
        QObject::connect(Session::instance(), &Session::changed, h, &ViewingHistory::followSession);
        if (auto *app = QCoreApplication::instance()) {
            // Whatever the player recorded as the app closes reaches the disk.
            QObject::connect(app, &QCoreApplication::aboutToQuit, h,
                             &ViewingHistory::waitForWrites);
        }
        // A session that is already signed in gives no signal to wait for, so the first load is
        // asked for directly.
        h->followSession();
        return h;
    }();
    return history;
}

ViewingHistory::ViewingHistory() : m_writer(std::make_unique<QThreadPool>())
{
    m_writer->setMaxThreadCount(1); // one writer: files are written in the order of changes
}

ViewingHistory::~ViewingHistory()
{
    waitForWrites();
}

void ViewingHistory::followSession()
{
    const Session *session = Session::instance();
    const QString userId = session->signedIn() ? userIdOf(session->user()) : QString();
    const QString directory =
        m_directory.isEmpty() ? viewingHistoryDirectory(session->preferenceStore()) : m_directory;
    const QString path = userId.isEmpty()
                             ? QString()
                             : viewingHistoryFile(directory, ServiceConfig::origin(), userId);
    // Session::changed also arrives when the user stays the same; returning here keeps the entries
    // and spares a reread.
    if (path == m_path) {
        return;
    }
    waitForWrites(); // the previous user's last change first
    m_path = path;
    m_entries.clear();
    if (!m_path.isEmpty()) {
        const QList<ViewingEntry> stored = readViewingHistory(m_path);
        for (const ViewingEntry &entry : stored) {
            // If a file holds the same key twice, the later one wins. Trimming after the load
            // affects memory only; the file shrinks with the next save().
            m_entries.insert(entry.key(), entry);
        }
        trim();
    }
    Q_EMIT changed();
}

void ViewingHistory::setDirectory(const QString &directory)
{
    waitForWrites();
    m_directory = directory;
    // With the path emptied, followSession() sees a difference and rereads even for the same
    // directory. While signed out both paths are empty, so no changed() follows.
    m_path.clear();
    m_entries.clear();
    followSession();
}

std::optional<ViewingEntry> ViewingHistory::entry(const QString &contentType,
                                                  qint64 contentId) const
{
    const auto it = m_entries.constFind(ViewingEntry::keyOf(contentType, contentId));
    if (it == m_entries.cend()) {
        return std::nullopt;
    }
    return *it;
}

double ViewingHistory::resumePositionOf(const QString &contentType, qint64 contentId) const
{
    const std::optional<ViewingEntry> e = entry(contentType, contentId);
    return e ? resumePosition(e->position, e->duration) : 0;
}

QList<ViewingEntry> ViewingHistory::entries() const
{
    QList<ViewingEntry> all = m_entries.values();
    std::sort(all.begin(), all.end(), recent);
    return all;
}

QList<ViewingEntry> ViewingHistory::inProgress(int limit) const
{
    QList<ViewingEntry> out;
    for (const ViewingEntry &e : entries()) {
        // Tested before appending, so a limit of zero or less gives an empty list.
        if (out.size() >= limit) {
            break;
        }
        if (e.inProgress()) {
            out.append(e);
        }
    }
    return out;
}

void ViewingHistory::record(const ViewingEntry &title, double position, double duration,
                            bool reachedEnd)
{
    if (!active() || title.contentId == 0 ||
        (title.contentType != QLatin1String("movie") &&
         title.contentType != QLatin1String("episode"))) {
        return;
    }
    if (!reachedEnd && !(duration > 0)) {
        return; // an unknown duration never counts
    }
    const ViewingState state = viewingState(position, duration, reachedEnd);
    const auto existing = m_entries.constFind(title.key());
    // Twenty seconds of a two-hour film are not enough to add it. If it is already kept, the code
    // goes on and stores position 20, which takes it out of progress.
    if (state == ViewingState::NotStarted && existing == m_entries.cend()) {
        return;
    }
    ViewingEntry entry = title;
    // Once watched, a title stays watched while it is played again; the flag in the caller's
    // `title` is ignored.
    entry.watched = existing != m_entries.cend() && existing->watched;
    if (duration > 0) {
        entry.duration = duration;
    } else if (existing != m_entries.cend()) {
        entry.duration = existing->duration;
    }
    if (state == ViewingState::Finished) {
        entry.watched = true;
        entry.position = 0;
    } else {
        // Negative positions become 0, and so does NaN, since std::max keeps its first argument
        // when the comparison is false.
        entry.position = std::max(0.0, position);
    }
    // Strictly later than every kept entry, so the order of changes survives a coarse clock.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With the clock at 1000 and another entry at 1000, the new time is 1001. The title's own old
    // entry may share the time, because it is replaced. Being the newest, the entry just recorded
    // is also never the one trim() removes.
    for (const ViewingEntry &e : std::as_const(m_entries)) {
        now = std::max(now, e.updatedAt + (e.key() == entry.key() ? 0 : 1));
    }
    entry.updatedAt = now;
    m_entries.insert(entry.key(), entry);
    trim();
    save();
    Q_EMIT changed();
}

void ViewingHistory::clear()
{
    if (!active()) {
        return;
    }
    m_entries.clear();
    save();
    Q_EMIT changed();
}

void ViewingHistory::trim()
{
    if (m_entries.size() <= kMaxEntries) {
        return;
    }
    const QList<ViewingEntry> all = entries();
    // The list is newest first, so with 501 entries only index 500, the oldest, goes.
    for (qsizetype i = kMaxEntries; i < all.size(); ++i) {
        m_entries.remove(all.at(i).key());
    }
}

void ViewingHistory::save()
{
    // The job gets its own copies of the path and the encoded data. It never touches the hash from
    // the writer thread, and a later change of user cannot redirect it to another file.
    const QString path = m_path;
    const QByteArray data = encodeViewingHistory(entries());
    m_writer->start([path, data] { writeViewingHistory(path, data); });
}

void ViewingHistory::waitForWrites()
{
    m_writer->waitForDone();
}

} // namespace quillar
