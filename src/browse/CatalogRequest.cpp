/*
 * Turns the result of one coroutine into an object that QML can watch: the constructor passes the
 * task on, and the outcome is stored before a single change signal goes out.
 */
#include "browse/CatalogRequest.h"

#include "service/Errors.h"

#include <QPointer>

namespace quillar {

QVariantList toVariantList(const QList<MediaItem> &items)
{
    QVariantList list;
    list.reserve(items.size());
    for (const MediaItem &item : items) {
        list.append(QVariant::fromValue(item));
    }
    return list;
}

CatalogRequest::CatalogRequest(QCoro::Task<QList<MediaItem>> request, QObject *parent)
    : QObject(parent)
{
    // Nobody awaits this: the object itself shows the outcome.
    await(std::move(request));
}

QCoro::Task<> CatalogRequest::await(QCoro::Task<QList<MediaItem>> request)
{
    // The object may be deleted while the coroutine is suspended, so this guard is tested after
    // the wait, on success and failure alike, before members are touched.
    QPointer self(this);
    try {
        QList<MediaItem> items = co_await std::move(request);
        if (!self) {
            co_return;
        }
        m_items = std::move(items);
        m_status = Status::Finished;
    } catch (const std::exception &e) {
        if (!self) {
            co_return;
        }
        m_errorText = quillar::errorText(e);
        m_status = Status::Failed;
    }
    emit changed();
}

QVariantList CatalogRequest::variantItems() const
{
    return toVariantList(m_items);
}

} // namespace quillar
