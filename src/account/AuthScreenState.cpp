/*
 * Holds the sign-in and registration form and sends it to the service. A single mode flag selects
 * the texts, the request path and the body, so they agree with each other. submit() starts the
 * coroutine send(), which posts the form, hands the answer to the session and then closes the
 * screen, or keeps the failure's text for display.
 */
#include "account/AuthScreenState.h"

#include "platform/Navigator.h"
#include "service/Api.h"
#include "service/Errors.h"
#include "service/Session.h"

#include <QPointer>

namespace quillar {

void AuthScreenState::setName(const QString &v)
{
    // Setting an equal value emits nothing, which keeps a two-way binding from echoing. The four
    // input setters share one signal, so each real change makes bindings on all the inputs read
    // again.
    if (v != m_name) {
        m_name = v;
        emit inputsChanged();
    }
}

void AuthScreenState::setEmail(const QString &v)
{
    if (v != m_email) {
        m_email = v;
        emit inputsChanged();
    }
}

void AuthScreenState::setPassword(const QString &v)
{
    if (v != m_password) {
        m_password = v;
        emit inputsChanged();
    }
}

void AuthScreenState::setCountryCode(const QString &v)
{
    if (v != m_countryCode) {
        m_countryCode = v;
        emit inputsChanged();
    }
}

QString AuthScreenState::title() const
{
    return m_registerMode ? tr("Create your account") : tr("Welcome back");
}

QString AuthScreenState::subtitle() const
{
    return m_registerMode ? tr("Start watching on every screen.")
                          : tr("Sign in to continue watching.");
}

QString AuthScreenState::submitText() const
{
    return m_registerMode ? tr("Create account") : tr("Sign in");
}

QString AuthScreenState::switchText() const
{
    return m_registerMode ? tr("Already have an account? Sign in")
                          : tr("New to Quillar? Create account");
}

QString AuthScreenState::eyeText() const
{
    return m_obscured ? tr("Show password") : tr("Hide password");
}

QString AuthScreenState::eyeIcon() const
{
    return m_obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off");
}

void AuthScreenState::switchMode()
{
    // The typed inputs are kept across the switch; the name and country code merely stay out of
    // the sign-in body.
    m_registerMode = !m_registerMode;
    emit registerModeChanged();
    setErrorText({});
}

void AuthScreenState::toggleObscured()
{
    m_obscured = !m_obscured;
    emit obscuredChanged();
}

void AuthScreenState::back()
{
    if (Navigator *navigator = Navigator::instance()) {
        navigator->pop(this);
    }
}

QString AuthScreenState::requestPath() const
{
    return m_registerMode ? QStringLiteral("/auth/register") : QStringLiteral("/auth/login");
}

JsonFields AuthScreenState::requestBody() const
{
    // Only the e-mail, name and country code are tidied; the password goes as typed.
    if (m_registerMode) {
        // The country code is also upper-cased: " bd " is sent as "BD".
        return {{QStringLiteral("name"), m_name.trimmed()},
                {QStringLiteral("email"), m_email.trimmed()},
                {QStringLiteral("password"), m_password},
                {QStringLiteral("country_code"), m_countryCode.trimmed().toUpper()}};
    }
    return {{QStringLiteral("email"), m_email.trimmed()}, {QStringLiteral("password"), m_password}};
}

void AuthScreenState::submit()
{
    // Nobody awaits this task: it handles its own failure.
    send();
}

QCoro::Task<> AuthScreenState::send()
{
    // The screen can be destroyed at either wait below, so members are reached only through this
    // pointer after them.
    QPointer self(this);
    setBusy(true); // the previous error text stays until this attempt ends
    // Path and body are both fixed before the first wait, so switching mode or typing during the
    // request cannot pair one mode's path with the other's body.
    const QString path = requestPath();
    const JsonFields body = requestBody();
    try {
        const QJsonValue answer = co_await Api::post(path, body);
        // Taken even when the user has left meanwhile: the sign-in still counts.
        co_await Session::instance()->accept(answer);
        if (self) {
            if (Navigator *navigator = Navigator::instance()) {
                // The value true tells whoever pushed the screen that sign-in succeeded; back()
                // passes none.
                navigator->pop(self, true);
            }
        }
    } catch (const std::exception &e) {
        if (self) {
            // The namespace is needed because the member errorText() hides the free function of
            // that name.
            self->setErrorText(quillar::errorText(e));
        }
    }
    // Checked anew, as the screen may have gone during the waits or through the pop above. Success
    // and failure both end here, so the busy state is lifted in either case.
    if (self) {
        self->setBusy(false);
    }
}

void AuthScreenState::setBusy(bool busy)
{
    if (busy != m_busy) {
        m_busy = busy;
        emit busyChanged();
    }
}

void AuthScreenState::setErrorText(const QString &text)
{
    if (text != m_errorText) {
        m_errorText = text;
        emit errorTextChanged();
    }
}

} // namespace quillar
