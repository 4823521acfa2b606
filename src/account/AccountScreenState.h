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
    // "Clear viewing history": shown while the signed-in user's history is kept; asks first.
    Q_PROPERTY(bool historyShown READ historyShown NOTIFY changed)
    Q_PROPERTY(bool confirmingClear READ confirmingClear NOTIFY changed)
    Q_PROPERTY(QString clearHistoryLabel READ clearHistoryLabel CONSTANT)
    Q_PROPERTY(QString clearQuestion READ clearQuestion CONSTANT)
    Q_PROPERTY(QString clearDetail READ clearDetail CONSTANT)
    Q_PROPERTY(QString clearConfirmLabel READ clearConfirmLabel CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)

public:
    explicit AccountScreenState(QObject *parent = nullptr);

    [[nodiscard]] static QString membershipTitle();
    [[nodiscard]] static QString membershipDetail();
    [[nodiscard]] bool showsAccount() const;
    [[nodiscard]] static bool historyShown();
    [[nodiscard]] bool confirmingClear() const { return m_confirmingClear; }
    [[nodiscard]] static QString clearHistoryLabel() { return tr("Clear viewing history"); }
    [[nodiscard]] static QString clearQuestion() { return tr("Clear viewing history?"); }
    [[nodiscard]] static QString clearDetail()
    {
        return tr("Your progress and watched marks on this computer are removed. This cannot be "
                  "undone.");
    }
    [[nodiscard]] static QString clearConfirmLabel() { return tr("Clear"); }
    [[nodiscard]] static QString cancelLabel() { return tr("Cancel"); }

    // The row's click: asks for confirmation.
    Q_INVOKABLE void askClearHistory();
    // The confirmation's answer: clears the signed-in user's history, or leaves it.
    Q_INVOKABLE void confirmClearHistory();
    Q_INVOKABLE void cancelClearHistory();

    // Signs out (telling the service); then closes the page if it is still shown.
    Q_INVOKABLE void signOut();
    // Leaves the page.
    Q_INVOKABLE void back();

    QCoro::Task<> runSignOut();

signals:
    void changed();

private:
    bool m_signingOut = false;
    bool m_confirmingClear = false;
};

} // namespace quillar
