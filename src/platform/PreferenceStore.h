#pragma once

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

class QSettings;

namespace quillar {

// A key-value store of texts kept by the platform for this application.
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
class SettingsPreferenceStore : public PreferenceStore
{
public:
    SettingsPreferenceStore();
    // A store in an explicit file, for tests.
    explicit SettingsPreferenceStore(const QString &fileName);
    ~SettingsPreferenceStore() override;

    QCoro::Task<> open() override;
    [[nodiscard]] std::optional<QString> value(const QString &key) const override;
    QCoro::Task<> setValue(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // The folder the preferences live in (the token fallback file goes beside them).
    [[nodiscard]] QString directory() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace quillar
