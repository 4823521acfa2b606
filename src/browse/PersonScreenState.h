#pragma once

#include "service/MediaItem.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace quillar {

// The state of a person's page: one request for the person, the header texts
// and the credits as cards. The name given by the cast entry is shown at once.
class PersonScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The person's id; setting it the first time makes the request.
    Q_PROPERTY(qint64 personId READ personId WRITE setPersonId NOTIFY personIdChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY loadChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY loadChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY loadChanged)

    Q_PROPERTY(QString name READ name NOTIFY loadChanged)
    Q_PROPERTY(QString profileUrl READ profileUrl NOTIFY loadChanged)
    Q_PROPERTY(QString knownFor READ knownFor NOTIFY loadChanged)
    Q_PROPERTY(QString biography READ biography NOTIFY loadChanged)
    // One map per credit, in the service's order: item (a MediaItem in a
    // QVariant) and inLibrary (the title can be opened).
    Q_PROPERTY(QVariantList credits READ credits NOTIFY loadChanged)

public:
    struct Credit
    {
        MediaItem item;
        bool inLibrary = false;
    };

    explicit PersonScreenState(QObject *parent = nullptr);

    [[nodiscard]] qint64 personId() const { return m_personId; }
    void setPersonId(qint64 id);

    [[nodiscard]] bool loading() const { return m_status == Status::Loading; }
    [[nodiscard]] bool loaded() const { return m_status == Status::Loaded; }
    [[nodiscard]] bool failed() const { return m_status == Status::Failed; }
    [[nodiscard]] QString errorText() const { return m_error; }

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QString profileUrl() const { return m_profileUrl; }
    [[nodiscard]] QString knownFor() const { return m_knownFor; }
    [[nodiscard]] QString biography() const { return m_biography; }
    [[nodiscard]] QVariantList credits() const;
    [[nodiscard]] const QList<Credit> &creditList() const { return m_credits; }

    // Closes this page.
    Q_INVOKABLE void back();

    // Columns of the credit grid for a window `width` wide: 7 from 1200, 5 from 700, else 3.
    Q_INVOKABLE static int columnsForWidth(qreal width);
    // One credit object of the service as a card's item.
    static Credit creditFromJson(const QJsonObject &credit);

Q_SIGNALS:
    void personIdChanged();
    void loadChanged();

private:
    enum class Status
    {
        Idle,
        Loading,
        Loaded,
        Failed
    };

    QCoro::Task<> load();

    qint64 m_personId = 0;
    bool m_started = false;
    Status m_status = Status::Idle;
    QString m_error;
    QString m_name;
    QString m_profileUrl;
    QString m_knownFor;
    QString m_biography;
    QList<Credit> m_credits;
};

} // namespace quillar
