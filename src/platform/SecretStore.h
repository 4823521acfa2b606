#pragma once

#include <optional>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

namespace quillar {

// A small store of secrets (the session token) kept apart from the
// preferences. Failures other than "no such entry" throw Error.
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
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString fallbackDirectory);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // True when a Secret Service (or KWallet) is running or can be started on
    // the session bus. Asks the bus without blocking the event loop.
    static QCoro::Task<bool> credentialStoreReachable();
    // The file a secret falls back to.
    [[nodiscard]] QString fallbackFile(const QString &key) const;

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
