#pragma once

// Each route group adds its routes to the server; they share the context.

#include <httplib.h>

namespace quillar::server {

struct ServiceContext;

// Marks an answer made by a fault, so the error handler leaves it as it is.
inline constexpr const char *kFaultHeader = "X-Quillar-Fault";

// Register, sign-in, the signed-in user and sign-out.
void addAuthRoutes(httplib::Server &server, ServiceContext &ctx);
// Movie, series and channel lists, their filters, details, people and My List.
void addCatalogueRoutes(httplib::Server &server, ServiceContext &ctx);
// Playback sessions for titles and episodes, and live channel playback.
void addPlaybackRoutes(httplib::Server &server, ServiceContext &ctx);
// Health, media files, live playlists and generated images.
void addMediaRoutes(httplib::Server &server, ServiceContext &ctx);
// The /__control endpoint: faults, the request log and the configuration.
void addControlRoutes(httplib::Server &server, ServiceContext &ctx);

// Before any route: records the request and applies a matching fault.
httplib::Server::HandlerResponse
recordAndApplyFaults(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res);
// After a route: a stall fault on an ordinary reply sends its first bytes, then hangs.
void applyStall(httplib::Response &res);

} // namespace quillar::server
