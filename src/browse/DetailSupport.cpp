#include "browse/DetailSupport.h"

#include "platform/MessageQueue.h"
#include "platform/Navigator.h"
#include "service/Errors.h"

#include <cmath>
#include <QCoro/QCoroTask>

namespace quillar::detail {

namespace {

// Owns nothing of any screen: it only waits for the pushed screen to close.
QCoro::Task<> pushAndForget(QString screen, QVariantMap properties)
{
    try {
        Navigator *navigator = Navigator::instance();
        if (navigator == nullptr) {
            throw Error(QStringLiteral("The screen %1 could not be opened.").arg(screen));
        }
        co_await navigator->push(std::move(screen), std::move(properties));
    } catch (const std::exception &e) {
        showMessage(nullptr, errorText(e));
    }
}

} // namespace

void openScreen(const QString &screen, const QVariantMap &properties)
{
    pushAndForget(screen, properties);
}

} // namespace quillar::detail
