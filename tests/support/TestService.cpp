/*
 * Looks up the local service's address, first in the environment and then in a file, points
 * ServiceConfig at it and, if asked, signs in by handing Api's login reply to Session.
 */
#include "TestService.h"

#include "service/Api.h"
#include "service/ServiceConfig.h"
#include "service/Session.h"

#include <QCoro/QCoroTask>
#include <QFile>

namespace quillar::test {

QString testServiceOrigin()
{
    const QByteArray env = qgetenv("QUILLAR_TEST_SERVICE");
    // A variable set to nothing counts as unset, so the file is tried next.
    if (!env.isEmpty()) {
        return QString::fromUtf8(env).trimmed();
    }
    QFile file(QStringLiteral(QUILLAR_BINARY_DIR "/test-service/address"));
    if (file.open(QIODevice::ReadOnly)) {
        return QString::fromUtf8(file.readAll()).trimmed();
    }
    return {};
}

bool signInAsDemo()
{
    const QJsonValue login =
        QCoro::waitFor(Api::post(QStringLiteral("/auth/login"),
                                 {{QStringLiteral("email"), QStringLiteral("demo@quillar.local")},
                                  {QStringLiteral("password"), QStringLiteral("quillar-demo")}}));
    QCoro::waitFor(Session::instance()->accept(login));
    return Session::instance()->signedIn();
}

bool useLocalService(SignIn signIn)
{
    const QString origin = testServiceOrigin();
    if (origin.isEmpty()) {
        return false;
    }
    // Must come before signInAsDemo(), whose "/auth/login" names no host.
    ServiceConfig::setOrigin(QUrl(origin));
    return signIn == SignIn::No || signInAsDemo();
}

} // namespace quillar::test
