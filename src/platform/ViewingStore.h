#pragma once

#include "service/ViewingProgress.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace quillar {

// The files that keep each user's viewing history on this machine: one JSON file per service
// origin and user id, in a folder "viewing" beside the preferences. Folders are 0700, files 0600.

class PreferenceStore;

// The folder of the histories: "viewing" in the folder of `prefs` when it is kept in a file
// (else of PreferenceStore::instance(), else the user's configuration folder for Quillar).
[[nodiscard]] QString viewingHistoryDirectory(const PreferenceStore *prefs);

// The file of one user of one service in `directory`; its name is a digest of the two, so
// neither shows in it and no id can reach outside the folder.
[[nodiscard]] QString viewingHistoryFile(const QString &directory, const QUrl &origin,
                                         const QString &userId);

// The entries stored in `path`; none when there is no file yet. A file that cannot be read or
// is not a history is set aside (renamed to "<name>.unreadable-<time>", one line logged) and
// the history starts empty; this never throws.
[[nodiscard]] QList<ViewingEntry> readViewingHistory(const QString &path);

// The file text of `entries`.
[[nodiscard]] QByteArray encodeViewingHistory(const QList<ViewingEntry> &entries);

// Replaces the file at `path` with `data` atomically (a new file renamed over the old one), so
// a crash or a full disk leaves the last complete file. Makes missing folders at 0700 and the
// file at 0600. False, with one line logged, when it could not be written.
bool writeViewingHistory(const QString &path, const QByteArray &data);

} // namespace quillar
