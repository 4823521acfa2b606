/*
 * Hands out one shared object whose hooks finish at once, so awaiting them has no effect.
 */
#include "service/NotificationService.h"

namespace quillar {

NotificationService *NotificationService::instance()
{
    static auto *service = new NotificationService;
    return service;
}

QCoro::Task<> NotificationService::prepare()
{
    co_return;
}

QCoro::Task<> NotificationService::sessionHook()
{
    co_return;
}

} // namespace quillar
