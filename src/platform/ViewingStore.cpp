/*
 * Stores viewing histories as JSON, one file per origin and user. A path is built from the history
 * folder and a digest, then passed to the reader or writer; encoding is a separate step, so the
 * writer only handles bytes. The functions keep no state between calls. Reading falls back to an
 * empty list after moving a bad file out of the way, while writing reports failure through its
 * result and leaves the old file in place.
 */
#include "platform/ViewingStore.h"

#include "platform/Log.h"
#include "platform/PreferenceStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillar {

namespace {
const QString kFolder = QStringLiteral("viewing");
const QLatin1String kEntries("entries");
const QLatin1String kVersion("version");
constexpr int kFormat = 1;

// Keeps the bad file's content under a new name, so that the next write does not replace it. The
// UTC time down to milliseconds tells several such files apart. QFile::rename() does not
// overwrite, so a name already taken counts as a failed move.
void setAside(const QString &path, const QString &why)
{
    const QString aside =
        path + QStringLiteral(".unreadable-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    const bool moved = QFile::rename(path, aside);
    qCWarning(lcPlatform).noquote()
        << "The viewing history" << QDir::toNativeSeparators(path) << why
        << (moved ? QStringLiteral("; set aside as %1, starting empty.")
                        .arg(QDir::toNativeSeparators(aside))
                  : QStringLiteral("and could not be set aside; starting empty."));
}
} // namespace

QString viewingHistoryDirectory(const PreferenceStore *prefs)
{
    QString base;
    // Only a SettingsPreferenceStore has a directory to ask for. Any other store, or null, fails
    // the cast and falls through to the installed store, then to the standard location.
    if (auto *own = dynamic_cast<const SettingsPreferenceStore *>(prefs)) {
        base = own->directory();
    } else if (auto *settings =
                   dynamic_cast<SettingsPreferenceStore *>(PreferenceStore::instance())) {
        base = settings->directory();
    } else {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/Quillar");
    }
    return base + QLatin1Char('/') + kFolder;
}

QString viewingHistoryFile(const QString &directory, const QUrl &origin, const QString &userId)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(origin.toString(QUrl::FullyEncoded).toUtf8());
    // The separator marks where the origin ends: without it, "ab" with "c" and "a" with "bc" would
    // hash alike.
    hash.addData(QByteArrayView("\n"));
    hash.addData(userId.toUtf8());
    // 32 hex digits are the first 128 bits of the digest. Changing the hashed text or this length
    // would give existing histories another name, and they would no longer be found.
    return directory + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex().left(32)) +
           QStringLiteral(".json");
}

QList<ViewingEntry> readViewingHistory(const QString &path)
{
    QList<ViewingEntry> entries;
    const QFileInfo info(path);
    // exists() follows links, so it is false for a link whose target is gone. Such a link goes on
    // to be set aside instead of passing for a first run.
    if (!info.exists() && !info.isSymLink()) {
        return entries;
    }
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        setAside(path, QStringLiteral("cannot be read (%1)")
                           .arg(info.isFile() ? file.errorString() : QStringLiteral("not a file")));
        return entries;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Closed before a possible rename below, since Windows can refuse to rename an open file.
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(kEntries).isArray()) {
        setAside(path, error.error != QJsonParseError::NoError
                           ? QStringLiteral("is damaged (%1)").arg(error.errorString())
                           : QStringLiteral("is not a viewing history"));
        return entries;
    }
    const QJsonArray list = document.object().value(kEntries).toArray();
    for (const auto &value : list) {
        // An entry that does not parse is dropped alone, and the others keep their order.
        if (std::optional<ViewingEntry> entry = ViewingEntry::fromJson(value.toObject())) {
            entries.append(*entry);
        }
    }
    return entries;
}

QByteArray encodeViewingHistory(const QList<ViewingEntry> &entries)
{
    QJsonArray list;
    for (const ViewingEntry &entry : entries) {
        list.append(entry.toJson());
    }
    return QJsonDocument(QJsonObject{{kVersion, kFormat}, {kEntries, list}})
        .toJson(QJsonDocument::Compact);
}

bool writeViewingHistory(const QString &path, const QByteArray &data)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePrivateFolders(folder)) {
        qCWarning(lcPlatform).noquote()
            << "Cannot create the folder" << QDir::toNativeSeparators(folder)
            << "for the viewing history.";
        return false;
    }
    // Also narrows a folder that was there before with wider permissions.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // The new file is private before anything is written into it.
    ok = ok && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The flush hands buffered bytes to the system, so the size compared below is that of the file
    // itself.
    ok = ok && file.write(data) == data.size() && file.flush();
    // A disk that fills up (or a file size limit) can take part of the data without an error
    // reaching QSaveFile, which would then put a cut-off file in place: only a new file of the
    // whole size replaces the old one.
    const bool whole = ok && file.size() == data.size();
    if (!whole) {
        // With ok still true no call has reported an error, so errorString() would not explain the
        // short file.
        const QString why =
            ok ? QStringLiteral("only part of it could be written") : file.errorString();
        file.cancelWriting();
        qCWarning(lcPlatform).noquote()
            << "Cannot write the viewing history" << QDir::toNativeSeparators(path) << ":" << why;
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcPlatform).noquote()
            << "Cannot write the viewing history" << QDir::toNativeSeparators(path) << ":"
            << file.errorString();
        return false;
    }
    return true;
}

} // namespace quillar
