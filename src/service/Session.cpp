#include "service/Session.h"

#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "service/Api.h"
#include "service/Errors.h"
#include "service/HttpSupport.h"
#include "service/Json.h"
#include "service/NotificationService.h"

#include <QJsonDocument>

namespace quillar {

namespace {

const QString kTokenKey = QStringLiteral("token");
const QString kUserKey = QStringLiteral("user");

} // namespace

Session *Session::instance()
{
    static auto *session = new Session;
    return session;
}

void Session::setStorage(PreferenceStore *prefs, SecretStore *secrets)
{
    m_prefs = prefs;
    m_secrets = secrets;
}

PreferenceStore *Session::preferences() const
{
    if (m_prefs != nullptr) {
        return m_prefs;
    }
    if (PreferenceStore *store = PreferenceStore::instance()) {
        return store;
    }
    static SettingsPreferenceStore fallback;
    return &fallback;
}

SecretStore *Session::secrets() const
{
    return m_secrets != nullptr ? m_secrets : SecretStore::instance();
}

bool Session::subscribed() const
{
    if (!m_user) {
        return false;
    }
    const QJsonValue role = m_user->value(QLatin1String("role"));
    if (role.isString() && role.toString() == QLatin1String("admin")) {
        return true;
    }
    return m_user->contains(QLatin1String("membership")) &&
           !m_user->value(QLatin1String("membership")).isNull();
}

QString Session::userText(const QString &key) const
{
    if (!m_user) {
        return {};
    }
    return json::text(m_user->value(key));
}

QString Session::userName() const
{
    QString name = userText(QStringLiteral("name"));
    if (name.isEmpty()) {
        name = userText(QStringLiteral("email"));
    }
    return name.isEmpty() ? QStringLiteral("Quillar account") : name;
}

QString Session::userEmail() const
{
    return userText(QStringLiteral("email"));
}

QString Session::avatarLetter() const
{
    const QString name = userText(QStringLiteral("name"));
    if (name.isEmpty()) {
        return QStringLiteral("Q");
    }
    // One whole character, also when it lies outside the Basic Multilingual Plane.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QCoro::Task<> Session::save()
{
    PreferenceStore *prefs = preferences();
    co_await prefs->open();
    if (m_token) {
        co_await secrets()->write(kTokenKey, *m_token);
    }
    if (m_user) {
        co_await prefs->setValue(
            kUserKey, QString::fromUtf8(QJsonDocument(*m_user).toJson(QJsonDocument::Compact)));
    }
}

QCoro::Task<> Session::restore()
{
    PreferenceStore *prefs = preferences();
    co_await prefs->open();
    m_token = co_await secrets()->read(kTokenKey);
    m_user.reset();
    if (const std::optional<QString> stored = prefs->value(kUserKey)) {
        // A record that is not a JSON object (or not JSON at all) counts as no
        // record; the check below replaces it when the service answers.
        const std::optional<QJsonValue> value = http::parseJson(*stored);
        if (value && value->isObject()) {
            m_user = value->toObject();
        }
    }
    if (!m_token) {
        co_return;
    }

    bool failed = false;
    try {
        const QJsonValue response = co_await Api::get(QStringLiteral("/auth/me"));
        if (!response.isObject()) {
            throw TypeError(QStringLiteral("The service's answer is not an object."));
        }
        const QJsonValue user = response.toObject().value(kUserKey);
        if (user.isObject()) {
            m_user = user.toObject();
        } else if (json::isAbsent(user)) {
            m_user.reset();
        } else {
            throw TypeError(QStringLiteral("The service's \"user\" is not an object."));
        }
        co_await save();
    } catch (...) {
        failed = true;
    }
    if (failed) {
        co_await logout(false);
    }
}

QCoro::Task<> Session::accept(QJsonValue response)
{
    if (!response.isObject()) {
        throw TypeError(QStringLiteral("The service's answer is not an object."));
    }
    const QJsonObject object = response.toObject();
    const QJsonValue token = object.value(kTokenKey);
    const QJsonValue user = object.value(kUserKey);
    // Both are checked before anything changes, so a refused answer leaves the
    // session as it was.
    if (!json::isAbsent(token) && !token.isString()) {
        throw TypeError(QStringLiteral("The service's \"token\" is not a text."));
    }
    if (!json::isAbsent(user) && !user.isObject()) {
        throw TypeError(QStringLiteral("The service's \"user\" is not an object."));
    }
    m_token = token.isString() ? std::optional<QString>(token.toString()) : std::nullopt;
    m_user = user.isObject() ? std::optional<QJsonObject>(user.toObject()) : std::nullopt;
    co_await save();
    co_await NotificationService::instance()->sessionHook();
    Q_EMIT changed();
}

QCoro::Task<> Session::logout(bool remote)
{
    if (remote && m_token) {
        try {
            co_await Api::post(QStringLiteral("/auth/logout"));
        } catch (...) {
            // The local sign-out goes ahead whatever the service said.
        }
    }
    m_token.reset();
    m_user.reset();
    PreferenceStore *prefs = preferences();
    co_await prefs->open();
    co_await secrets()->remove(kTokenKey);
    co_await prefs->remove(kUserKey);
    co_await NotificationService::instance()->sessionHook();
    Q_EMIT changed();
}

} // namespace quillar
