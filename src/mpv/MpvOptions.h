#pragma once

// The options every engine's core is made with.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace quillar {

// The options every engine's handle is created with, in the order they are set.
const QList<QPair<QByteArray, QByteArray>> &mpvCreationOptions();

// Where the engines keep their demuxer caches ("cache-on-disk"): a directory of the user's cache
// location, made on first use and readable by the user alone; empty if it cannot be made (the
// cache then stays in memory). libmpv removes each cache file as soon as it has opened it.
QString mpvCacheDirectory();

// Options of the table that an older libmpv may not know; they are skipped there.
bool mpvOptionIsNewerThanLibrary(QByteArrayView name);

} // namespace quillar
