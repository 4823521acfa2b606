#pragma once

#include <QStringList>
#include <QUrl>

namespace quillar {

class PreferenceStore;

// The one setting of the app: where the service lives. The API base and the
// host that may receive the bearer token are both taken from it.
class ServiceConfig
{
public:
    ServiceConfig() = delete;

    // The local service's default address.
    static QUrl defaultOrigin();

    // The current origin ("scheme://host[:port]", no trailing slash).
    static QUrl origin();
    // The origin followed by "/api/v1".
    static QUrl apiBase();
    // Installs an origin after checking it like resolve() does; throws Error.
    static void setOrigin(const QUrl &origin);

    // Picks the origin: "--service-origin URL" (or "--service-origin=URL") in
    // `arguments`, else the environment variable QUILLAR_SERVICE_ORIGIN, else
    // the preference "service_origin" in `prefs` (may be null), else the
    // default. Throws Error with a message for the user when the chosen origin
    // is unusable or unsafe. Returns the normalised origin; does not install it.
    static QUrl resolve(const QStringList &arguments, PreferenceStore *prefs);

    // Checks one origin; returns it normalised or throws Error. `source` names
    // where it came from, for the message.
    static QUrl validate(const QUrl &origin, const QString &source = QString());

    // "localhost" or a loopback address (127.0.0.0/8, ::1).
    static bool isLoopbackHost(const QString &host);
};

} // namespace quillar
