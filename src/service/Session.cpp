#include "service/Session.h"

#include "platform/BenchLog.h"
#include "platform/Log.h"
#include "platform/MessageQueue.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "service/Api.h"
#include "service/Errors.h"
#include "service/HttpSupport.h"
#include "service/Json.h"
#include "service/NotificationService.h"
#include "service/ServiceConfig.h"

#include <exception>
#include <QJsonDocument>

namespace quillar {

namespace {

const QString kTokenKey = QStringLiteral("token");
const QString kUserKey = QStringLiteral("user");
// Set when a sign-out could not delete the stored token: whatever the secret
// store still holds under "token" must not be used, and is deleted again at
// the next start.
const QString kUntrustedTokenKey = QStringLiteral("untrustedToken");
// The service origin the stored sign-in was made for: its token is sent to that origin only.
const QString kOriginKey = QStringLiteral("sessionOrigin");

QString currentOrigin()
{
    return ServiceConfig::origin().toString(QUrl::FullyEncoded);
}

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

// A store given to setStorage() comes first, then the process-wide one, then a local fallback that
// lives until the program ends, so the result is never null.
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

namespace {

QString userText(const std::optional<QJsonObject> &user, const QString &key)
{
    return user ? json::text(user->value(key)) : QString();
}

} // namespace

// An "admin" role, compared case-sensitively, is enough without a membership. Otherwise the
// "membership" field must be present and not null; its content is not looked at, so an empty
// object counts.
bool Session::subscribedUser(const std::optional<QJsonObject> &user)
{
    if (!user) {
        return false;
    }
    const QJsonValue role = user->value(QLatin1String("role"));
    if (role.isString() && role.toString() == QLatin1String("admin")) {
        return true;
    }
    return user->contains(QLatin1String("membership")) &&
           !user->value(QLatin1String("membership")).isNull();
}

QString Session::userNameOf(const std::optional<QJsonObject> &user)
{
    QString name = userText(user, QStringLiteral("name"));
    if (name.isEmpty()) {
        name = userText(user, QStringLiteral("email"));
    }
    return name.isEmpty() ? tr("Quillar account") : name;
}

QString Session::userEmailOf(const std::optional<QJsonObject> &user)
{
    return userText(user, QStringLiteral("email"));
}

// Unlike userNameOf(), this does not fall back to the email: a user with only an email gets "Q",
// while the name "ada" gives "A".
QString Session::avatarLetterOf(const std::optional<QJsonObject> &user)
{
    const QString name = userText(user, QStringLiteral("name"));
    if (name.isEmpty()) {
        return QStringLiteral("Q");
    }
    // One whole character, also when it lies outside the Basic Multilingual Plane.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

bool Session::subscribed() const
{
    return subscribedUser(m_user);
}

QString Session::userName() const
{
    return userNameOf(m_user);
}

QString Session::userEmail() const
{
    return userEmailOf(m_user);
}

QString Session::avatarLetter() const
{
    return avatarLetterOf(m_user);
}

Session::SignInAnswer Session::readSignInAnswer(const QJsonValue &response)
{
    if (!response.isObject()) {
        throw TypeError(tr("The service's answer is not an object."));
    }
    const QJsonObject object = response.toObject();
    const QJsonValue tokenValue = object.value(kTokenKey);
    const QJsonValue userValue = object.value(kUserKey);
    if (!json::isAbsent(tokenValue) && !tokenValue.isString()) {
        throw TypeError(tr("The service's \"token\" is not a text."));
    }
    if (!json::isAbsent(userValue) && !userValue.isObject()) {
        throw TypeError(tr("The service's \"user\" is not an object."));
    }
    SignInAnswer answer;
    if (tokenValue.isString()) {
        answer.token = tokenValue.toString();
    }
    if (userValue.isObject()) {
        answer.user = userValue.toObject();
    }
    return answer;
}

std::optional<QJsonObject> Session::readCheckedUser(const QJsonValue &response)
{
    if (!response.isObject()) {
        throw TypeError(tr("The service's answer is not an object."));
    }
    const QJsonValue user = response.toObject().value(kUserKey);
    if (user.isObject()) {
        return user.toObject();
    }
    if (json::isAbsent(user)) {
        return std::nullopt;
    }
    throw TypeError(tr("The service's \"user\" is not an object."));
}

std::optional<QJsonObject> Session::readStoredUser(const QString &stored)
{
    const std::optional<QJsonValue> value = http::parseJson(stored);
    if (value && value->isObject()) {
        return value->toObject();
    }
    return std::nullopt;
}

QCoro::Task<> Session::save(std::optional<QString> token, std::optional<QJsonObject> user)
{
    PreferenceStore *prefs = preferences();
    co_await prefs->open();
    if (token) {
        co_await secrets()->write(kTokenKey, *token);
    }
    std::exception_ptr failure;
    try {
        if (token && prefs->value(kUntrustedTokenKey)) {
            // The entry an earlier sign-out could not delete is now replaced.
            co_await prefs->remove(kUntrustedTokenKey);
        }
        if (user) {
            co_await prefs->setValue(
                kUserKey, QString::fromUtf8(QJsonDocument(*user).toJson(QJsonDocument::Compact)));
        }
        if (token || user) {
            co_await prefs->setValue(kOriginKey, currentOrigin());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (token) {
            try {
                co_await secrets()->remove(kTokenKey);
            } catch (const std::exception &e) {
                qCWarning(lcService) << "Taking back the stored sign-in failed:" << e.what();
            }
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> Session::restore()
{
    m_token.reset();
    m_user.reset();
    PreferenceStore *prefs = preferences();
    std::optional<QString> token;
    bool untrusted = false;
    bool unreadable = false;
    bool foreign = false;
    try {
        co_await prefs->open();
        bench::mark("preferences read");
        untrusted = prefs->value(kUntrustedTokenKey).has_value();
        if (!untrusted) {
            token = co_await secrets()->read(kTokenKey);
            bench::mark("token read");
        }
        const std::optional<QString> storedUser = prefs->value(kUserKey);
        const std::optional<QString> storedOrigin = prefs->value(kOriginKey);
        if (storedOrigin) {
            foreign = *storedOrigin != currentOrigin();
        } else if (token || storedUser) {
            // Stored before sign-ins were bound to their origin: it belongs to the origin in
            // use now, and from now on to that one only.
            co_await prefs->setValue(kOriginKey, currentOrigin());
        }
        if (storedUser && !foreign) {
            // A record that is not a JSON object (or not JSON at all) counts as
            // no record; the check below replaces it when the service answers.
            m_user = readStoredUser(*storedUser);
        }
    } catch (const std::exception &e) {
        // Treated like a refused token. The text names the store, never the token.
        qCWarning(lcService).noquote()
            << "The stored sign-in cannot be read, starting signed out:" << e.what();
        unreadable = true;
    }
    if (untrusted) {
        co_await removeUntrustedToken();
        co_return;
    }
    if (unreadable) {
        co_await signOutQuietly();
        co_return;
    }
    if (foreign) {
        // Made for another service origin: its token is never sent here. Signed out locally
        // (that origin is not told either), so the stored sign-in is gone.
        qCInfo(lcService) << "The stored sign-in belongs to another service origin: signed out";
        co_await signOutQuietly();
        co_return;
    }
    m_token = token;
    if (!m_token) {
        co_return;
    }

    bool failed = false;
    try {
        m_user = readCheckedUser(co_await Api::get(QStringLiteral("/auth/me")));
        bench::mark("user checked");
        co_await save(m_token, m_user);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        co_await signOutQuietly();
    }
}

// logout() throws when the local account details cannot be removed. At start this is only logged,
// so restore() can still finish.
QCoro::Task<> Session::signOutQuietly()
{
    try {
        co_await logout(false);
    } catch (const std::exception &e) {
        qCWarning(lcService).noquote() << e.what();
    }
}

// The token goes first and the marker second. If removing the token throws, the marker stays and
// the next restore() tries again.
QCoro::Task<> Session::removeUntrustedToken()
{
    PreferenceStore *prefs = preferences();
    try {
        co_await secrets()->remove(kTokenKey);
        co_await prefs->remove(kUntrustedTokenKey);
    } catch (const std::exception &e) {
        qCWarning(lcService).noquote()
            << "The stored sign-in of an earlier sign-out still cannot be removed:" << e.what();
    }
}

// The answer is taken by value, so it lives in the coroutine and stays valid across the
// suspensions.
QCoro::Task<> Session::accept(QJsonValue response)
{
    // Checked before anything changes, so a refused answer leaves the session
    // as it was.
    auto [token, user] = readSignInAnswer(response);
    // Stored first: a sign-in that cannot be kept does not count, so nothing
    // (the sign-in gate included) sees a token until it is safely stored.
    co_await save(token, user);
    m_token = std::move(token);
    m_user = std::move(user);
    co_await NotificationService::instance()->sessionHook();
    // Sent last, so listeners that read the session already see the new token and user.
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
    std::exception_ptr failure;
    try {
        co_await prefs->open();
    } catch (...) {
        failure = std::current_exception();
    }
    bool tokenRemoved = true;
    try {
        co_await secrets()->remove(kTokenKey);
    } catch (const std::exception &e) {
        qCWarning(lcService).noquote() << "Removing the stored sign-in failed:" << e.what();
        tokenRemoved = false;
    }
    if (!tokenRemoved) {
        try {
            co_await prefs->setValue(kUntrustedTokenKey, QStringLiteral("true"));
        } catch (...) {
            failure = failure ? failure : std::current_exception();
        }
        showMessage(this, tr("You are signed out, but the stored sign-in could not be "
                             "removed from this computer. It will not be used again."));
    }
    try {
        co_await prefs->remove(kUserKey);
        if (tokenRemoved) {
            // Kept while a token may still be stored, so that token stays bound to its origin.
            co_await prefs->remove(kOriginKey);
        }
    } catch (...) {
        failure = failure ? failure : std::current_exception();
    }
    co_await NotificationService::instance()->sessionHook();
    Q_EMIT changed();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            throw Error(tr("You are signed out, but your account details could not "
                           "be removed from this computer: %1")
                            .arg(errorText(e)));
        }
    }
}

} // namespace quillar
