#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace quillar {

// The account button's menu. Its header and items are taken from the session
// when the menu opens (prepare()); choosing an item pushes the sign-in screen
// or the account page, or signs out.
class AccountMenuState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tip READ tip CONSTANT)
    Q_PROPERTY(QString buttonIcon READ buttonIcon NOTIFY signedInChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY entriesChanged)
    Q_PROPERTY(QString headerDetail READ headerDetail NOTIFY entriesChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)

public:
    explicit AccountMenuState(QObject *parent = nullptr);

    static QString tip() { return tr("User account"); }
    // An outline figure while signed out, a filled one while signed in; follows
    // the session live.
    [[nodiscard]] static QString buttonIcon();

    [[nodiscard]] QString headerTitle() const { return m_headerTitle; }
    [[nodiscard]] QString headerDetail() const { return m_headerDetail; }
    // One map per item, in order: "value" ("login", "account" or "logout"),
    // "text" and "icon".
    [[nodiscard]] QVariantList entries() const { return m_entries; }

    // Builds the header and items from the session as it is now.
    Q_INVOKABLE void prepare();
    // Runs the item `value`; returns at once. Unknown values do nothing.
    Q_INVOKABLE void choose(const QString &value);

signals:
    void signedInChanged();
    void entriesChanged();

private:
    QCoro::Task<> run(QString value);

    QString m_headerTitle;
    QString m_headerDetail;
    QVariantList m_entries;
};

} // namespace quillar
