/*
 * Keeps secrets in the system credential store, or in private files when that store cannot be
 * used. Each request of KeychainSecretStore first awaits useFallback(), which asks the session bus
 * once and remembers the answer in m_fallback; then it either runs a keychain job or goes to the
 * file functions. A read or write that the store fails switches to files through useFileFrom(),
 * and nothing switches back during the run. m_held remembers what the store holds, so that
 * repeated writes can be skipped. MemorySecretStore offers the same interface over a hash.
 */
#include "platform/SecretStore.h"

#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "service/Errors.h"
#include "service/Json.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillar {

namespace {

const QString kServiceName = QStringLiteral("Quillar");

SecretStore *&current()
{
    static SecretStore *store = nullptr;
    return store;
}

// Starts a QtKeychain job and waits for it, also when the job finishes inside
// start() itself.
QCoro::Task<> runJob(QKeychain::Job *job)
{
    // Shared with the lambda, which records a finish that happens inside start(). Awaiting the
    // signal after it has already been emitted would never resume.
    auto done = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [done] { *done = true; });
    // The caller owns the job and reads its error and text after this returns, so the job must not
    // delete itself on finishing.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    if (!*done) {
        co_await qCoro(job, &QKeychain::Job::finished);
    }
}

// Calls a method of the bus itself that returns a list of names, waiting at most 5000 ms. An error
// or timeout gives an empty list, which the caller takes as no store found.
QCoro::Task<QStringList> busNames(QDBusConnection bus, QString method)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    const std::unique_ptr<QDBusPendingCallWatcher, DeleteLater> watcher(
        new QDBusPendingCallWatcher(bus.asyncCall(call, 5000)));
    if (!watcher->isFinished()) {
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    }
    const QDBusPendingReply<QStringList> reply = *watcher;
    co_return reply.isError() ? QStringList() : reply.value();
}

// Reads errno as it stands, so call it before any other system call can overwrite the value.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// The default store is built once, and its folder is fixed at that moment. After
// setInstance(nullptr) the next call returns that same object, with its m_fallback and m_held as
// they were.
SecretStore *SecretStore::instance()
{
    if (current() == nullptr) {
        QString directory;
        if (auto *settings = dynamic_cast<SettingsPreferenceStore *>(PreferenceStore::instance())) {
            directory = settings->directory();
        } else {
            directory = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                        QStringLiteral("/Quillar");
        }
        static KeychainSecretStore store(directory);
        current() = &store;
    }
    return current();
}

// Takes no ownership: an installed store must outlive its use or be replaced first.
void SecretStore::setInstance(SecretStore *store)
{
    current() = store;
}

// ---- KeychainSecretStore ----

KeychainSecretStore::KeychainSecretStore(QString fallbackDirectory)
    : m_directory(std::move(fallbackDirectory))
{}

QCoro::Task<bool> KeychainSecretStore::credentialStoreReachable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        co_return false;
    }
    static const QStringList stores{
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
        QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    const auto anyStoreIn = [](const QStringList &names) {
        return std::any_of(stores.cbegin(), stores.cend(),
                           [&names](const QString &store) { return names.contains(store); });
    };
    // A running store answers the first question; the bus is asked which names it can start
    // only when none runs (one round trip less on every start where the store is up, and
    // the restore waits for it).
    if (anyStoreIn(co_await busNames(bus, QStringLiteral("ListNames")))) {
        co_return true;
    }
    co_return anyStoreIn(co_await busNames(bus, QStringLiteral("ListActivatableNames")));
}

QString KeychainSecretStore::fallbackFile(const QString &key) const
{
    return m_directory + QLatin1Char('/') + key + QStringLiteral(".secret");
}

QCoro::Task<bool> KeychainSecretStore::useFallback()
{
    if (!m_fallback) {
        const bool reachable = co_await credentialStoreReachable();
        // Checked again because another request may have settled m_fallback while this one was
        // suspended; a switch made by useFileFrom() must not be overwritten with "reachable".
        if (!m_fallback) {
            m_fallback = !reachable;
        }
    }
    if (*m_fallback) {
        announceFallback();
    }
    co_return *m_fallback;
}

void KeychainSecretStore::announceFallback() const
{
    // Static, so the warning appears once per process even with several stores.
    static bool announced = false;
    if (announced) {
        return;
    }
    announced = true;
    qCWarning(lcService).noquote()
        << "No system credential store is reachable; the sign-in is kept in"
        << QDir::toNativeSeparators(m_directory) << "in a file that only this user can read.";
}

void KeychainSecretStore::useFileFrom(const QString &reason)
{
    // The refusal is logged only at the switch itself; requests that were already under way and
    // fail later stay quiet.
    if (!m_fallback || !*m_fallback) {
        qCWarning(lcService).noquote()
            << "The system credential store refused the request:" << reason;
    }
    m_fallback = true;
    // The held texts are consulted only while the credential store is in use, so they are dropped
    // here.
    m_held.clear();
    announceFallback();
}

// A missing file gives no value, while a file that exists but cannot be opened throws, so the
// caller can tell "nothing stored" from a failure.
std::optional<QString> KeychainSecretStore::readFile(const QString &key) const
{
    const QString path = fallbackFile(key);
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    // Keep it private even if someone widened its mode.
    ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot read the stored sign-in: %1").arg(file.errorString()));
    }
    return QString::fromUtf8(file.readAll());
}

void KeychainSecretStore::writeFile(const QString &key, const QString &value) const
{
    if (!makePrivateFolders(m_directory)) {
        throw Error(QStringLiteral("Cannot create the folder %1 for the sign-in.")
                        .arg(QDir::toNativeSeparators(m_directory)));
    }
    // A new file made with mode 0600 from the start, then renamed over the old
    // one, so the secret is never readable by others, not even for a moment.
    const QByteArray target = QFile::encodeName(fallbackFile(key));
    // The temporary file lies in the same folder as the target, which lets rename() replace it in
    // one step. mkstemp() writes the chosen name over the X characters, so `temp` holds the real
    // path from then on.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw Error(QStringLiteral("Cannot store the sign-in: %1").arg(errnoText()));
    }
    const QByteArray data = value.toUtf8();
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    qsizetype written = 0;
    // write() may take only part of the data: if 60 of 100 bytes go out, the next round starts at
    // offset 60 with 40 left. An interrupted call is repeated, and an empty text skips the loop.
    while (ok && written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? n : 0;
    }
    // Flushed to disk before the rename, so the old secret is not replaced by a file whose
    // contents have yet to be written.
    ok = ok && ::fsync(fd) == 0;
    // Taken before close(), which could change errno.
    const QString reason = ok ? QString() : errnoText();
    ::close(fd);
    // On failure only the temporary file is removed; the file stored earlier keeps its contents.
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        const QString why = reason.isEmpty() ? errnoText() : reason;
        ::unlink(temp.constData());
        throw Error(QStringLiteral("Cannot store the sign-in: %1").arg(why));
    }
}

// A file that does not exist counts as removed, so callers need not check first.
void KeychainSecretStore::removeFile(const QString &key) const
{
    const QString path = fallbackFile(key);
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw Error(QStringLiteral("Cannot remove the stored sign-in %1.")
                        .arg(QDir::toNativeSeparators(path)));
    }
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    if (co_await useFallback()) {
        co_return readFile(key);
    }
    const std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(
        new QKeychain::ReadPasswordJob(kServiceName));
    job->setKey(key);
    co_await runJob(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
        // Remembered so that a write() of this same text can be skipped.
        m_held.insert(key, job->textData());
        co_return job->textData();
    case QKeychain::EntryNotFound:
        // Kept in a file while the credential store was away.
        co_return readFile(key);
    default:
        // No backend, or a store that is there but unusable (locked, without a
        // default collection): the sign-in lives in the private file instead.
        useFileFrom(job->errorString());
        co_return readFile(key);
    }
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    if (co_await useFallback()) {
        writeFile(key, value);
        co_return;
    }
    if (const auto held = m_held.constFind(key); held != m_held.constEnd() && *held == value) {
        removeFile(key); // as after a write: no older copy outlives it
        co_return;
    }
    // Forgotten before the job starts, since the entry is uncertain until the job succeeds. If "a"
    // is held and a write of "b" is under way, a later write of "a" must not be skipped.
    m_held.remove(key);
    const std::unique_ptr<QKeychain::WritePasswordJob, DeleteLater> job(
        new QKeychain::WritePasswordJob(kServiceName));
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
        // Left in place, the older file would be read back once the store has no entry or cannot
        // be used.
        removeFile(key); // an older copy from a run without a credential store
        m_held.insert(key, value);
        co_return;
    default:
        useFileFrom(job->errorString());
        writeFile(key, value);
        co_return;
    }
}

QCoro::Task<KeychainSecretStore::DeleteAnswer> KeychainSecretStore::deleteEntry(QString key)
{
    const std::unique_ptr<QKeychain::DeletePasswordJob, DeleteLater> job(
        new QKeychain::DeletePasswordJob(kServiceName));
    job->setKey(key);
    co_await runJob(job.get());
    const QKeychain::Error error = job->error();
    // An entry that was not there counts as deleted, since either way nothing is left under the
    // key.
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) {
        co_return DeleteAnswer{true, {}};
    }
    co_return DeleteAnswer{false, job->errorString()};
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    // Starts as deleted, so that in fallback mode, where no store is asked, only the file decides
    // the outcome.
    DeleteAnswer answer{true, {}};
    m_held.remove(key);
    if (!co_await useFallback()) {
        answer = co_await deleteEntry(key);
        if (!answer.deleted) {
            // A refusal can be passing (a busy or just-unlocked store): one more try.
            answer = co_await deleteEntry(key);
        }
    }
    // The file goes even when the store refused the delete; the refusal is thrown only afterwards,
    // so it cannot keep the file alive.
    removeFile(key);
    if (!answer.deleted) {
        throw Error(QStringLiteral("The system credential store did not delete the stored "
                                   "sign-in: %1")
                        .arg(answer.reason));
    }
}

// ---- MemorySecretStore ----

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    // An absent key gives no value, which stays distinct from a stored empty text.
    const auto it = m_values.constFind(key);
    co_return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key)
{
    m_values.remove(key);
    co_return;
}

} // namespace quillar
