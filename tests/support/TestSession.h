#pragma once

// The session for tests: its storage in a temporary folder and in memory instead of the user's
// real stores, and signing in or out without asking the service. It starts and ends signed out.

#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "service/Session.h"

#include <memory>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace quillar::test {

class TestSession
{
public:
    TestSession() : m_prefs(std::make_unique<SettingsPreferenceStore>(m_dir.filePath("prefs.ini")))
    {
        Session::instance()->setStorage(m_prefs.get(), &m_secrets);
        signOut();
    }
    ~TestSession()
    {
        signOut();
        Session::instance()->setStorage(nullptr, nullptr);
    }
    TestSession(const TestSession &) = delete;
    TestSession &operator=(const TestSession &) = delete;

    // Whether the temporary folder for the stored settings could be made.
    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    // The temporary folder the stored settings (and what is kept beside them) live in.
    [[nodiscard]] QString directory() const { return m_dir.path(); }

    // Signs in with `answer`, the service's reply to a sign-in; answers whether a user is
    // signed in afterwards (false when the sign-in failed). Waits without blocking, and gives up
    // after 5 s.
    static bool signIn(const QJsonObject &answer)
    {
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await Session::instance()->accept(answer);
            } catch (...) {
                // Not signed in: the answer below says so.
            }
            done = true;
        };
        auto task = run();
        return QTest::qWaitFor([&] { return done; }, 5000) && Session::instance()->signedIn();
    }
    // The same with the reply as JSON text.
    static bool signIn(const QByteArray &answer)
    {
        return signIn(QJsonDocument::fromJson(answer).object());
    }
    // Signs in as a user "Tess" who holds `token`.
    static bool signInWithToken(const QString &token = QStringLiteral("test-token"))
    {
        return signIn(QJsonObject{{QStringLiteral("token"), token},
                                  {QStringLiteral("user"),
                                   QJsonObject{{QStringLiteral("name"), QStringLiteral("Tess")}}}});
    }

    // Signs out locally (the service is not told).
    static void signOut()
    {
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await Session::instance()->logout(false);
            } catch (...) {
                qWarning("signing out failed");
            }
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
    MemorySecretStore m_secrets;
};

} // namespace quillar::test
