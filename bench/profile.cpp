// Prepares a signed-in ("warm") profile for the benchmarks: reads a session token from
// standard input and stores it the way Quillar does (the system credential store, or its
// private file where there is none), beside the preferences of the current user.
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"

#include <cstdio>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTextStream>
#include <QTimer>

using namespace quillar;

namespace {
QCoro::Task<> store(QString token)
{
    try {
        co_await PreferenceStore::instance()->open();
        co_await SecretStore::instance()->write(QStringLiteral("token"), token);
        QCoreApplication::exit(0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quillar-bench-profile: %s\n", e.what());
        QCoreApplication::exit(1);
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The same names as Quillar's, so the preferences and secrets land where it reads them.
    QCoreApplication::setApplicationName(QStringLiteral("Quillar"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillar"));
    PreferenceStore::setInstance(new SettingsPreferenceStore);
    const QString token = QTextStream(stdin).readLine().trimmed();
    if (token.isEmpty()) {
        std::fprintf(stderr, "quillar-bench-profile: no token on standard input\n");
        return 2;
    }
    QTimer::singleShot(0, &app, [token] { store(token); });
    return QCoreApplication::exec();
}
