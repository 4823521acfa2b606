#pragma once

#include <optional>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

namespace quillar {

// A small store of secrets (the session token) kept apart from the
// preferences. Failures other than "no such entry" throw Error; remove() throws
// when the secret may still be stored afterwards.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // The process-wide store; made at first use (a KeychainSecretStore beside
    // the user's preferences) unless one was installed.
    static SecretStore *instance();
    static void setInstance(SecretStore *store);
};

// The system credential store through QtKeychain (service "Quillar"). When no
// credential store is reachable on the session bus, secrets go to files that
// only the user may read (mode 0600) in `fallbackDirectory`; this is said once
// through the service logging category. QtKeychain's own plain-text fallback
// is never used.
//
// Writing the text the credential store is known to hold under a key already
// (read from it or written to it by this store in this run) sends nothing.
//
// Deleting an entry that the credential store refuses for another reason
// than "not found" is tried once more; if it still fails, remove() throws,
// since the entry survives and would be read back later.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString fallbackDirectory);
    ~KeychainSecretStore() override = default;
    KeychainSecretStore(const KeychainSecretStore &) = delete;
    KeychainSecretStore &operator=(const KeychainSecretStore &) = delete;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // True when a Secret Service (or KWallet) is running or can be started on
    // the session bus. Asks the bus without blocking the event loop.
    static QCoro::Task<bool> credentialStoreReachable();
    // The file a secret falls back to.
    [[nodiscard]] QString fallbackFile(const QString &key) const;

protected:
    // The answer of one delete request to the credential store.
    struct DeleteAnswer
    {
        bool deleted = false; // deleted, or there was no such entry
        QString reason;       // why not, when not deleted
    };
    // Asks the credential store to delete `key`. Virtual so tests can make the
    // store refuse a delete.
    virtual QCoro::Task<DeleteAnswer> deleteEntry(QString key);

private:
    QCoro::Task<bool> useFallback();
    void announceFallback() const;
    // Switches to the private file for the rest of the run after the
    // credential store failed a request (the reason is logged, never a secret).
    void useFileFrom(const QString &reason);
    [[nodiscard]] std::optional<QString> readFile(const QString &key) const;
    void writeFile(const QString &key, const QString &value) const;
    void removeFile(const QString &key) const;

    QString m_directory;
    std::optional<bool> m_fallback; // decided at first use
    // What the credential store holds for each key, as this store last read or wrote it; a
    // write of the same text again (the session restore stores the token it has just read)
    // then costs no round trip to the store.
    QHash<QString, QString> m_held;
};

// Secrets in memory only; for tests and for runs that must not persist.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    [[nodiscard]] const QHash<QString, QString> &values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};

} // namespace quillar
