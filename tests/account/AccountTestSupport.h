#pragma once

// A session for the account tests: stored in a temporary settings file and in
// memory instead of the user's real stores, signed in or out on demand.
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "service/Session.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace quillar::test {

class TestSession
{
public:
    TestSession()
        : m_prefs(std::make_unique<SettingsPreferenceStore>(m_dir.filePath("prefs.ini"))),
          m_secrets(std::make_unique<MemorySecretStore>())
    {
        Session::instance()->setStorage(m_prefs.get(), m_secrets.get());
    }
    ~TestSession() { Session::instance()->setStorage(nullptr, nullptr); }
    TestSession(const TestSession &) = delete;
    TestSession &operator=(const TestSession &) = delete;

    // Signs in with the answer `json` (as the service would give it).
    static bool signIn(const QByteArray &json)
    {
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await Session::instance()->accept(QJsonDocument::fromJson(json).object());
            done = true;
        };
        auto task = run();
        return QTest::qWaitFor([&] { return done; }, 5000) && Session::instance()->signedIn();
    }

    // Signs out locally (the service is not told).
    static void signOut()
    {
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await Session::instance()->logout(false);
            done = true;
        };
        auto task = run();
        if (!QTest::qWaitFor([&] { return done; }, 5000)) {
            qWarning("signing out did not finish");
        }
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsPreferenceStore> m_prefs;
    std::unique_ptr<MemorySecretStore> m_secrets;
};

} // namespace quillar::test
