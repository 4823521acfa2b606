#pragma once

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

class QSettings;

namespace quillar {

// Makes `path` and every missing folder above it with mode 0700 (folders that
// exist are left as they are). False when one cannot be made.
bool makePrivateFolders(const QString &path);

// A key-value store of texts kept by the platform for this application.
// open(), setValue() and remove() throw Error when the store cannot be read or
// written; a failed write leaves the store as it was on disk.
class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;
    virtual QCoro::Task<> open() = 0;
    [[nodiscard]] virtual std::optional<QString> value(const QString &key) const = 0;
    virtual QCoro::Task<> setValue(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    static PreferenceStore *instance();
    static void setInstance(PreferenceStore *store);
};

// The preference store on QSettings (an INI file in the user's config folder).
// The file holds the user's name and e-mail, so it is private to the user like
// the token file: the file is kept at mode 0600 and the folders made for it at
// 0700 (the app's own settings folder is narrowed to 0700 if it is wider).
class SettingsPreferenceStore : public PreferenceStore
{
public:
    SettingsPreferenceStore();
    // A store in an explicit file, for tests. Folders that exist already are
    // left as they are; missing ones are made at 0700.
    explicit SettingsPreferenceStore(const QString &fileName);
    ~SettingsPreferenceStore() override;

    QCoro::Task<> open() override;
    [[nodiscard]] std::optional<QString> value(const QString &key) const override;
    QCoro::Task<> setValue(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // The folder the preferences live in (the token fallback file goes beside them).
    [[nodiscard]] QString directory() const;

private:
    void makePrivate() const;
    void reopen();
    // Sets (or, with no value, removes) `key` and writes the file; throws, and
    // leaves the key as it was, when the file cannot be written.
    void change(const QString &key, const std::optional<QString> &value);

    std::unique_ptr<QSettings> m_settings;
    QString m_fileName;
    bool m_ownFolder = false; // the folder is the app's own and may be narrowed
};

} // namespace quillar
