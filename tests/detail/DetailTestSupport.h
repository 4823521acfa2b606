#pragma once

// Helpers for the title and person page tests: a session kept in temporary
// stores, a record of the snack-bar messages, and JSON answers for the fixture.

#include "platform/MessageQueue.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "platform/Timings.h"
#include "service/Session.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

namespace quillar::test {

// Every message the queue puts on screen, in order. Messages are made short so
// that a queued one follows quickly.
class MessageRecorder : public QObject
{
public:
    QStringList shown;

    MessageRecorder()
    {
        Timings t = timings();
        t.messageDuration = std::chrono::milliseconds(5);
        setTimings(t);
        connect(MessageQueue::instance(), &MessageQueue::currentChanged, this, [this] {
            if (MessageQueue::instance()->showing()) {
                shown.append(MessageQueue::instance()->current());
            }
        });
    }
};

// Session storage in a temporary folder and in memory; sign in and out
// without the service.
class TestSession
{
public:
    TestSession()
    {
        m_prefs = std::make_unique<SettingsPreferenceStore>(m_dir.filePath("prefs.ini"));
        Session::instance()->setStorage(m_prefs.get(), &m_secrets);
    }
    ~TestSession() { Session::instance()->setStorage(nullptr, nullptr); }
    TestSession(const TestSession &) = delete;
    TestSession &operator=(const TestSession &) = delete;

    static void signIn(const QString &token = QStringLiteral("test-token"))
    {
        QCoro::waitFor(Session::instance()->accept(
            QJsonObject{{QStringLiteral("token"), token},
                        {QStringLiteral("user"),
                         QJsonObject{{QStringLiteral("name"), QStringLiteral("Tess")}}}}));
    }
    static void signOut() { QCoro::waitFor(Session::instance()->logout(false)); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsPreferenceStore> m_prefs;
    MemorySecretStore m_secrets;
};

inline QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QByteArray envelope(const QJsonValue &data)
{
    return json(QJsonObject{{QStringLiteral("data"), data}});
}

inline QByteArray errorBody(const QString &message)
{
    return json(
        QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}});
}

} // namespace quillar::test
