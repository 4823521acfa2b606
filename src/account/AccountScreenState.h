#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// The account page: the membership texts, following the session live, and
// signing out (which closes the page).
class AccountScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString membershipTitle READ membershipTitle NOTIFY changed)
    Q_PROPERTY(QString membershipDetail READ membershipDetail NOTIFY changed)
    // Signed in, or signing out from this page (which then closes): the page
    // keeps its signed-in look until it is gone instead of flashing the form.
    Q_PROPERTY(bool showsAccount READ showsAccount NOTIFY changed)

public:
    explicit AccountScreenState(QObject *parent = nullptr);

    [[nodiscard]] static QString membershipTitle();
    [[nodiscard]] static QString membershipDetail();
    [[nodiscard]] bool showsAccount() const;

    // Signs out (telling the service); then closes the page if it is still shown.
    Q_INVOKABLE void signOut();
    // Leaves the page.
    Q_INVOKABLE void back();

    QCoro::Task<> runSignOut();

signals:
    void changed();

private:
    bool m_signingOut = false;
};

} // namespace quillar
