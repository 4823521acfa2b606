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

    // The person's id as text (QML's numbers cannot hold every 64-bit id);
    // setting it the first time makes the request.
    Q_PROPERTY(QString personId READ personId WRITE setPersonId NOTIFY personIdChanged REQUIRED)

    Q_PROPERTY(Status status READ status NOTIFY loadChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY loadChanged)

    Q_PROPERTY(QString name READ name NOTIFY loadChanged)
    Q_PROPERTY(QString profileUrl READ profileUrl NOTIFY loadChanged)
    Q_PROPERTY(QString knownFor READ knownFor NOTIFY loadChanged)
    Q_PROPERTY(QString biography READ biography NOTIFY loadChanged)
    // One map per credit, in the service's order: item (a MediaItem in a
    // QVariant) and inLibrary (the title can be opened).
    Q_PROPERTY(QVariantList credits READ credits NOTIFY loadChanged)

public:
    enum class Status
    {
        Idle,
        Loading,
        Loaded,
        Failed
    };
    Q_ENUM(Status)

    struct Credit
    {
        MediaItem item;
        bool inLibrary = false;
    };

    explicit PersonScreenState(QObject *parent = nullptr);

    [[nodiscard]] QString personId() const { return m_personId; }
    void setPersonId(const QString &id);

    [[nodiscard]] Status status() const { return m_status; }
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
    QCoro::Task<> load();

    QString m_personId;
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
