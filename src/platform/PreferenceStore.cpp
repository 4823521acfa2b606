/*
 * Stores preferences as strings in an INI file through QSettings and keeps that file, and the
 * folders it creates, private to the user. Both constructors prepare the file at once. Reads come
 * from the QSettings object in memory, while each change goes through change(), which prepares the
 * file again, opens it afresh, writes and checks the outcome. Failures of opening and changing
 * leave as an Error that names the file.
 */
#include "platform/PreferenceStore.h"

#include "service/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <sys/stat.h>
#include <unistd.h>

namespace quillar {

namespace {
PreferenceStore *&current()
{
    static PreferenceStore *c = nullptr;
    return c;
}

constexpr mode_t kPrivateFolder = S_IRWXU;         // 0700
constexpr mode_t kPrivateFile = S_IRUSR | S_IWUSR; // 0600

// Called only after a failure, so every status other than FormatError is worded as an access
// problem.
QString statusText(QSettings::Status status)
{
    return status == QSettings::FormatError ? QStringLiteral("the file is not in the INI format")
                                            : QStringLiteral("the file cannot be read or written");
}
} // namespace

// Creates the missing folders from the top down, each at 0700; those already there keep their
// mode. If /home/u exists, a call for /home/u/a/b makes a and then b.
bool makePrivateFolders(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir()) {
        return true;
    }
    const QString parent = QFileInfo(clean).absolutePath();
    // The root folder is its own parent, which ends the recursion.
    if (parent != clean && !makePrivateFolders(parent)) {
        return false;
    }
    // EEXIST counts as success because another process may create the folder between the check
    // above and this call.
    return ::mkdir(QFile::encodeName(clean).constData(), kPrivateFolder) == 0 || errno == EEXIST;
}

PreferenceStore *PreferenceStore::instance()
{
    return current();
}

void PreferenceStore::setInstance(PreferenceStore *store)
{
    current() = store;
}

// This folder is the application's own, so m_ownFolder lets makePrivate() tighten it even if it
// existed. The other constructor does not set the flag, as its caller chose the folder.
SettingsPreferenceStore::SettingsPreferenceStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Quillar"), QStringLiteral("Quillar"))),
      m_fileName(m_settings->fileName()), m_ownFolder(true)
{
    makePrivate();
}

SettingsPreferenceStore::SettingsPreferenceStore(const QString &fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat)),
      m_fileName(m_settings->fileName())
{
    makePrivate();
}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

void SettingsPreferenceStore::makePrivate() const
{
    const QString &file = m_fileName;
    const QString folder = directory();
    // Noted before the folders are made: a new folder already has mode 0700, so only one found in
    // place may need the chmod.
    const bool existed = QFileInfo(folder).isDir();
    if (!makePrivateFolders(folder)) {
        return; // reported by the write that needs the folder
    }
    if (existed && m_ownFolder) {
        ::chmod(QFile::encodeName(folder).constData(), kPrivateFolder);
    }
    // The file exists at 0600 before QSettings first writes it: its atomic
    // writes keep the mode of the file they replace.
    const QByteArray path = QFile::encodeName(file);
    // Without O_TRUNC the contents of an existing file survive. The mode given here applies only
    // to a newly created file, hence the fchmod for one that was already there.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, kPrivateFile);
    if (fd >= 0) {
        ::fchmod(fd, kPrivateFile);
        ::close(fd);
    }
}

void SettingsPreferenceStore::reopen()
{
    // A fresh QSettings each time: its status keeps the first error it ever met,
    // so only a fresh one tells whether this read or write worked.
    m_settings = std::make_unique<QSettings>(m_fileName, QSettings::IniFormat);
}

// Saves the value, or removes the key when `value` is empty, and throws an Error when the file did
// not take the change.
void SettingsPreferenceStore::change(const QString &key, const std::optional<QString> &value)
{
    // Repeated for each change, as the folder or file may have been deleted since the last one.
    makePrivate();
    reopen();
    QSettings::Status status = m_settings->status();
    if (status == QSettings::NoError) {
        const QVariant before = m_settings->value(key);
        if (value) {
            m_settings->setValue(key, *value);
        } else {
            m_settings->remove(key);
        }
        // Forces the write now; otherwise QSettings would delay it and the status below would say
        // nothing about this change.
        m_settings->sync();
        status = m_settings->status();
        if (status != QSettings::NoError) {
            // Held back in memory, the change would show as stored and be
            // written by some later write: put the old value back.
            if (before.isValid()) {
                m_settings->setValue(key, before);
            } else {
                m_settings->remove(key);
            }
        }
    }
    if (status != QSettings::NoError) {
        throw Error(QStringLiteral("Cannot %1 \"%2\" in the settings file %3: %4.")
                        .arg(value ? QStringLiteral("save") : QStringLiteral("remove"), key,
                             QDir::toNativeSeparators(m_fileName), statusText(status)));
    }
}

QCoro::Task<> SettingsPreferenceStore::open()
{
    reopen();
    const QSettings::Status status = m_settings->status();
    if (status != QSettings::NoError) {
        throw Error(QStringLiteral("Cannot read the settings file %1: %2.")
                        .arg(QDir::toNativeSeparators(m_fileName), statusText(status)));
    }
    // Makes the function a coroutine: the Error thrown above is kept in the task and reaches the
    // caller that awaits it.
    co_return;
}

std::optional<QString> SettingsPreferenceStore::value(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    // Invalid means that the key is absent; a key stored with an empty string gives an empty
    // string, not nullopt.
    if (!v.isValid()) {
        return std::nullopt;
    }
    return v.toString();
}

QCoro::Task<> SettingsPreferenceStore::setValue(QString key, QString value)
{
    change(key, value);
    co_return;
}

QCoro::Task<> SettingsPreferenceStore::remove(QString key)
{
    change(key, std::nullopt);
    co_return;
}

QString SettingsPreferenceStore::directory() const
{
    return QFileInfo(m_fileName).absolutePath();
}

} // namespace quillar
