/*
 * Chooses, checks and holds the origin of the service. resolve() takes the first source that is
 * set and passes its value through validate(), but installs nothing; setOrigin() runs validate()
 * again and stores the result in the one process-wide value that origin() and apiBase() read.
 * Until setOrigin() has succeeded once, those two answer with the default.
 */
#include "service/ServiceConfig.h"

#include "platform/PreferenceStore.h"
#include "service/Errors.h"

#include <QHostAddress>

namespace quillar {

namespace {

// Built from the default at first use. The reference lets setOrigin() replace the value in place.
QUrl &current()
{
    static QUrl origin = ServiceConfig::defaultOrigin();
    return origin;
}

} // namespace

bool ServiceConfig::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl ServiceConfig::defaultOrigin()
{
    return QUrl(QStringLiteral("http://127.0.0.1:47630"));
}

QUrl ServiceConfig::origin()
{
    return current();
}

QUrl ServiceConfig::apiBase()
{
    // Plain appending works because validate() drops the path: a stored trailing slash would give
    // "//api/v1".
    return QUrl(current().toString(QUrl::FullyEncoded) + QStringLiteral("/api/v1"));
}

void ServiceConfig::setOrigin(const QUrl &origin)
{
    // validate() throws before the assignment, so a refused origin leaves the current one in
    // place.
    current() = validate(origin);
}

QUrl ServiceConfig::validate(const QUrl &origin, const QString &source)
{
    const QString shown = origin.toDisplayString();
    const QString from = source.isEmpty() ? QString() : QStringLiteral(" (from %1)").arg(source);
    auto refuse = [&](const QString &why) {
        return Error(QStringLiteral("The service origin \"%1\"%2 %3").arg(shown, from, why));
    };
    if (!origin.isValid() || origin.isEmpty()) {
        throw refuse(QStringLiteral("is not a valid address."));
    }
    const QString scheme = origin.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        throw refuse(QStringLiteral("must start with https:// (or http:// to this computer)."));
    }
    if (origin.host().isEmpty()) {
        throw refuse(QStringLiteral("has no host name."));
    }
    if (!origin.userInfo().isEmpty()) {
        throw refuse(QStringLiteral("must not contain a user name or password."));
    }
    if (!origin.path().isEmpty() && origin.path() != QLatin1String("/")) {
        throw refuse(QStringLiteral("must not have a path: give only the scheme, host and port, "
                                    "for example https://stream.example.com."));
    }
    // A bare "?" or "#" at the end is refused too, since QUrl counts an empty query or fragment as
    // present.
    if (origin.hasQuery() || origin.hasFragment()) {
        throw refuse(QStringLiteral("must not have a query or a fragment."));
    }
    if (scheme == QLatin1String("http") && !isLoopbackHost(origin.host())) {
        throw refuse(QStringLiteral("uses plain http:// to another computer, which would send "
                                    "your sign-in token unencrypted. Use https://, or http:// "
                                    "only to this computer (127.0.0.1, ::1 or localhost)."));
    }
    // Rebuilt from three parts, so a lone "/" path is dropped. Without an explicit port, port() is
    // -1, which setPort() takes as none.
    QUrl normalised;
    normalised.setScheme(scheme);
    normalised.setHost(origin.host());
    normalised.setPort(origin.port());
    return normalised;
}

// The first source that is set decides: if its value is refused, the error goes to the caller and
// no later source is tried. An empty variable or preference counts as unset, but an empty option
// value is an error.
QUrl ServiceConfig::resolve(const QStringList &arguments, PreferenceStore *prefs)
{
    static const QString option = QStringLiteral("--service-origin");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == option) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                throw Error(QStringLiteral("--service-origin needs an address, for example "
                                           "--service-origin https://stream.example.com"));
            }
            return validate(QUrl(arguments.at(i + 1), QUrl::StrictMode), option);
        }
        if (arg.startsWith(option + QLatin1Char('='))) {
            // The option has 16 characters, so the value starts at index 17, just after the "=".
            const QString value = arg.mid(option.size() + 1);
            if (value.isEmpty()) {
                throw Error(QStringLiteral("--service-origin needs an address, for example "
                                           "--service-origin=https://stream.example.com"));
            }
            return validate(QUrl(value, QUrl::StrictMode), option);
        }
    }
    const QString fromEnv = qEnvironmentVariable("QUILLAR_SERVICE_ORIGIN");
    if (!fromEnv.isEmpty()) {
        return validate(QUrl(fromEnv, QUrl::StrictMode), QStringLiteral("QUILLAR_SERVICE_ORIGIN"));
    }
    if (prefs != nullptr) {
        const std::optional<QString> stored = prefs->value(QStringLiteral("service_origin"));
        if (stored && !stored->isEmpty()) {
            return validate(QUrl(*stored, QUrl::StrictMode),
                            QStringLiteral("the preference \"service_origin\""));
        }
    }
    return defaultOrigin();
}

} // namespace quillar
