#pragma once

#include <exception>
#include <QByteArray>
#include <QString>

namespace quillar {

// Base of every failure the app raises on purpose. Screens show a failure by
// its text alone (errorText()), so the text is written for the user.
class Error : public std::exception
{
public:
    explicit Error(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    [[nodiscard]] const QString &text() const noexcept { return m_text; }
    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// A refused or unreadable answer of the service; its text is the message alone.
class ApiError : public Error
{
public:
    using Error::Error;
    [[nodiscard]] const QString &message() const noexcept { return text(); }
};

// No complete answer within the allowed time.
class TimeoutError : public Error
{
public:
    using Error::Error;
};

// The connection failed (refused, host not found, TLS, dropped).
class NetworkError : public Error
{
public:
    using Error::Error;
};

// A value of the wrong JSON type where a particular type was required.
class TypeError : public Error
{
public:
    using Error::Error;
};

// The text a screen shows for any failure caught as std::exception.
QString errorText(const std::exception &e);

} // namespace quillar
