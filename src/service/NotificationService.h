#pragma once

#include <QCoro/QCoroTask>

namespace quillar {

// The app shows no notifications; start-up and the session still call these
// hooks at the points where a notification service would be told.
class NotificationService
{
public:
    static NotificationService *instance();

    QCoro::Task<> prepare();
    QCoro::Task<> sessionHook();

private:
    NotificationService() = default;
};

} // namespace quillar
