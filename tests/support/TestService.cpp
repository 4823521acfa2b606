#include "TestService.h"

#include <QFile>

namespace quillar::test {

QString testServiceOrigin()
{
    const QByteArray env = qgetenv("QUILLAR_TEST_SERVICE");
    if (!env.isEmpty()) {
        return QString::fromUtf8(env).trimmed();
    }
    QFile file(QStringLiteral(QUILLAR_BINARY_DIR "/test-service/address"));
    if (file.open(QIODevice::ReadOnly)) {
        return QString::fromUtf8(file.readAll()).trimmed();
    }
    return {};
}

} // namespace quillar::test
