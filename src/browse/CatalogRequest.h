#pragma once

#include "service/MediaItem.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace quillar {

// One catalogue list request as a page shows it: pending, then failed or
// finished with its items. The request is started by whoever makes the object
// (the task is eager) and handed over; deleting the object drops a late answer.
class CatalogRequest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screens that load catalogue lists.")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList items READ variantItems NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    enum class Status
    {
        Pending,
        Failed,
        Finished
    };
    Q_ENUM(Status)

    explicit CatalogRequest(QCoro::Task<QList<MediaItem>> request, QObject *parent = nullptr);

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] bool pending() const { return m_status == Status::Pending; }
    [[nodiscard]] bool failed() const { return m_status == Status::Failed; }
    [[nodiscard]] bool finished() const { return m_status == Status::Finished; }
    // Empty unless finished.
    [[nodiscard]] const QList<MediaItem> &items() const { return m_items; }
    [[nodiscard]] QVariantList variantItems() const;
    [[nodiscard]] int count() const { return static_cast<int>(m_items.size()); }
    // The failure's text; empty unless failed.
    [[nodiscard]] QString errorText() const { return m_errorText; }

signals:
    void changed();

private:
    QCoro::Task<> await(QCoro::Task<QList<MediaItem>> request);

    Status m_status = Status::Pending;
    QList<MediaItem> m_items;
    QString m_errorText;
};

// A list of items as QML sees it: each a MediaItem in a QVariant.
QVariantList toVariantList(const QList<MediaItem> &items);

} // namespace quillar
