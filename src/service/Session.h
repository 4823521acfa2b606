#pragma once

#include <optional>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace quillar {

class PreferenceStore;
class SecretStore;

// The signed-in state: the service's bearer token and the user's record.
// The token lives in the secret store under "token"; the record in the
// preference store under "user" as compact JSON, and the service origin both
// were made for under "sessionOrigin". A stored sign-in is used with that
// origin only: started with another one, the app signs out locally.
class Session : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
    Q_PROPERTY(bool subscribed READ subscribed NOTIFY changed)

public:
    static Session *instance();

    [[nodiscard]] std::optional<QString> token() const { return m_token; }
    [[nodiscard]] bool signedIn() const { return m_token.has_value(); }
    [[nodiscard]] std::optional<QJsonObject> user() const { return m_user; }
    // "role" is exactly "admin", or "membership" holds anything but null.
    [[nodiscard]] bool subscribed() const;

    // The text form of "name", else of "email", else "Quillar account".
    [[nodiscard]] QString userName() const;
    // The text form of "email", or empty.
    [[nodiscard]] QString userEmail() const;
    // The first character of the text form of "name", upper-cased; else "Q".
    [[nodiscard]] QString avatarLetter() const;

    // Reads the stored session and checks it with GET /auth/me; any failure of
    // that check signs out locally, and so does a session stored for another
    // service origin (without a request). A session stored without its origin
    // belongs to the origin in use at this start. A store that cannot be read counts as a
    // refused token: signed out locally, one line logged. Never throws. Does
    // not emit changed().
    QCoro::Task<> restore();
    // Takes a sign-in or registration answer: its "token" (text or absent)
    // and "user" (object or absent). All or nothing: the answer is stored
    // first and the session changes only once that worked. Throws, leaving the
    // session as it was, when the answer is not an object, either value has
    // another type (TypeError) or storing it fails.
    QCoro::Task<> accept(QJsonValue response);
    // Signs out: tells the service first when `remote` (ignoring its failure),
    // then forgets and removes the stored session. The session in memory always
    // ends and changed() is always emitted. A token the secret store cannot
    // delete is marked as not to be trusted (the next restore ignores it and
    // deletes it again) and the user is told through the message queue; a
    // stored user record that cannot be removed makes logout throw afterwards.
    QCoro::Task<> logout(bool remote = true);

    // ---- The readers of the records above, without storage or requests.

    // What a sign-in or registration answer holds, as accept() takes it;
    // throws TypeError as accept() describes.
    struct SignInAnswer
    {
        std::optional<QString> token;
        std::optional<QJsonObject> user;
    };
    static SignInAnswer readSignInAnswer(const QJsonValue &response);
    // The user of an answer to GET /auth/me: the object under "user", nothing
    // when it is absent or null; TypeError for anything else.
    static std::optional<QJsonObject> readCheckedUser(const QJsonValue &response);
    // The stored user record: nothing when it is not a JSON object.
    static std::optional<QJsonObject> readStoredUser(const QString &stored);
    // subscribed(), userName(), userEmail() and avatarLetter() of a user record.
    static bool subscribedUser(const std::optional<QJsonObject> &user);
    static QString userNameOf(const std::optional<QJsonObject> &user);
    static QString userEmailOf(const std::optional<QJsonObject> &user);
    static QString avatarLetterOf(const std::optional<QJsonObject> &user);

    // Where the session is stored; null restores the defaults
    // (PreferenceStore::instance() and SecretStore::instance()). For tests.
    void setStorage(PreferenceStore *prefs, SecretStore *secrets);
    // The preference store the user record is kept in (what setStorage() gave, else the
    // default); the viewing history is kept beside it.
    [[nodiscard]] PreferenceStore *preferenceStore() const { return preferences(); }

Q_SIGNALS:
    void changed();

private:
    Session() = default;
    // Stores what is present, never removing a key; a token written before a
    // later step failed is taken back out, so nothing half-stored remains.
    QCoro::Task<> save(std::optional<QString> token, std::optional<QJsonObject> user);
    // Signs out without telling the service and without throwing; for restore.
    QCoro::Task<> signOutQuietly();
    // Tries again to delete a token that an earlier sign-out could not delete.
    QCoro::Task<> removeUntrustedToken();
    [[nodiscard]] PreferenceStore *preferences() const;
    [[nodiscard]] SecretStore *secrets() const;

    std::optional<QString> m_token;
    std::optional<QJsonObject> m_user;
    PreferenceStore *m_prefs = nullptr;
    SecretStore *m_secrets = nullptr;
};

} // namespace quillar
