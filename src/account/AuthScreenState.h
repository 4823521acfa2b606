#pragma once

#include "service/Api.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// The sign-in and registration form. submit() sends the form of the current
// mode; a successful answer goes to the session and closes the screen with
// true, a failure leaves its text under the inputs.
class AuthScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool registerMode READ registerMode NOTIFY registerModeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool obscured READ obscured NOTIFY obscuredChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY inputsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY inputsChanged)
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY inputsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString title READ title NOTIFY registerModeChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY registerModeChanged)
    Q_PROPERTY(QString submitText READ submitText NOTIFY registerModeChanged)
    Q_PROPERTY(QString switchText READ switchText NOTIFY registerModeChanged)
    Q_PROPERTY(QString eyeText READ eyeText NOTIFY obscuredChanged)
    Q_PROPERTY(QString eyeIcon READ eyeIcon NOTIFY obscuredChanged)

public:
    using QObject::QObject;

    [[nodiscard]] bool registerMode() const { return m_registerMode; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool obscured() const { return m_obscured; }
    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString &v);
    [[nodiscard]] QString email() const { return m_email; }
    void setEmail(const QString &v);
    [[nodiscard]] QString password() const { return m_password; }
    void setPassword(const QString &v);
    [[nodiscard]] QString countryCode() const { return m_countryCode; }
    void setCountryCode(const QString &v);
    // Empty when there is no failure to show.
    [[nodiscard]] QString errorText() const { return m_errorText; }

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString submitText() const;
    [[nodiscard]] QString switchText() const;
    // The eye button: its accessible name and icon (an open eye while the
    // password is hidden, a crossed one while it shows).
    [[nodiscard]] QString eyeText() const;
    [[nodiscard]] QString eyeIcon() const;

    // Sends the form; returns at once. Runs even while busy (Enter in the
    // password field); the submit button is disabled instead.
    Q_INVOKABLE void submit();
    // Flips between sign-in and registration and removes the error text.
    Q_INVOKABLE void switchMode();
    Q_INVOKABLE void toggleObscured();
    // Leaves the screen without a value (the back arrow).
    Q_INVOKABLE void back();

    // The request of the current mode: its path and body.
    [[nodiscard]] QString requestPath() const;
    [[nodiscard]] JsonFields requestBody() const;

    // What submit() runs: sends the form and completes once the answer has
    // been handled (the screen closed or the error text set).
    QCoro::Task<> send();

signals:
    void registerModeChanged();
    void busyChanged();
    void obscuredChanged();
    void inputsChanged();
    void errorTextChanged();

private:
    void setBusy(bool busy);
    void setErrorText(const QString &text);

    bool m_registerMode = false;
    bool m_busy = false;
    bool m_obscured = true;
    QString m_name;
    QString m_email;
    QString m_password;
    QString m_countryCode = QStringLiteral("BD");
    QString m_errorText;
};

} // namespace quillar
