#include "platform/PreferenceStore.h"

#include <QFileInfo>
#include <QSettings>

namespace quillar {

namespace {
PreferenceStore *&current()
{
    static PreferenceStore *c = nullptr;
    return c;
}
} // namespace

PreferenceStore *PreferenceStore::instance()
{
    return current();
}

void PreferenceStore::setInstance(PreferenceStore *store)
{
    current() = store;
}

SettingsPreferenceStore::SettingsPreferenceStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Quillar"), QStringLiteral("Quillar")))
{}

SettingsPreferenceStore::SettingsPreferenceStore(const QString &fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

QCoro::Task<> SettingsPreferenceStore::open()
{
    m_settings->sync();
    co_return;
}

std::optional<QString> SettingsPreferenceStore::value(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid()) {
        return std::nullopt;
    }
    return v.toString();
}

QCoro::Task<> SettingsPreferenceStore::setValue(QString key, QString value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
    co_return;
}

QCoro::Task<> SettingsPreferenceStore::remove(QString key)
{
    m_settings->remove(key);
    m_settings->sync();
    co_return;
}

QString SettingsPreferenceStore::directory() const
{
    return QFileInfo(m_settings->fileName()).absolutePath();
}

} // namespace quillar
