// The control endpoint for tests (faults, the request log, the
// configuration) and the hooks that record requests and apply faults.
#include "Http.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <dirent.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace quillar::server {

using nlohmann::json;

namespace {

// Closes the connection a request arrived on, without answering: the socket
// whose local and remote ports are those of the request is shut down. The
// server closes the descriptor itself afterwards.
void dropConnection(const httplib::Request &req)
{
    // The request carries its ports but not its descriptor, so the process's open descriptors are
    // searched for the socket. If the directory can't be opened, nothing is dropped and the
    // caller's answer stands.
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return;
    while (const dirent *entry = readdir(dir)) {
        const auto fd = parseInt(entry->d_name);
        if (!fd || *fd <= 2)
            continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLen = sizeof local;
        socklen_t peerLen = sizeof peer;
        const int sock = static_cast<int>(*fd);
        // Files and pipes fail the first call, and a listening socket, having no peer, fails the
        // second, so only connected sockets reach the port comparison.
        if (getsockname(sock, reinterpret_cast<sockaddr *>(&local), &localLen) != 0 ||
            getpeername(sock, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0)
            continue;
        auto portOf = [](const sockaddr_storage &a) -> int {
            if (a.ss_family == AF_INET)
                return ntohs(reinterpret_cast<const sockaddr_in *>(&a)->sin_port);
            if (a.ss_family == AF_INET6)
                return ntohs(reinterpret_cast<const sockaddr_in6 *>(&a)->sin6_port);
            return -1;
        };
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
            // Only shut down, not closed: the serving thread still holds this descriptor and
            // closes it later. Closing it here would free the number for a new connection, which
            // that later close would then hit.
            shutdown(sock, SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

// Keeps what a test may read back: never a credential, and only the headers the log shows.
void logRequest(ServiceContext &ctx, const httplib::Request &req)
{
    auto cut = [](const std::string &text, std::size_t limit) {
        return text.size() > limit ? text.substr(0, limit) : text;
    };
    LoggedRequest entry;
    entry.method = cut(req.method, 16);
    entry.path = cut(req.path, RequestLog::kMaxTarget);
    // Cut at the first '?', so "/a?x=1?y" gives "x=1?y". A target without '?' and one ending in it
    // both give an empty query.
    const auto q = req.target.find('?');
    entry.query = q == std::string::npos ? std::string()
                                         : cut(req.target.substr(q + 1), RequestLog::kMaxTarget);
    entry.hasAuthorization = req.has_header("Authorization");
    // The token is looked up only when the header is present, and just the yes or no is kept in
    // the entry.
    entry.authorizationValid =
        entry.hasAuthorization && ctx.userForToken(bearerToken(req)).has_value();
    entry.headers = json::object();
    for (const auto &[name, value] : req.headers) {
        std::string lower = name;
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which a plain char above 127 may be.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // The filter sees the lowercase name, but the entry keeps the client's spelling. If a
        // header is repeated in the same spelling, the last value replaces the earlier ones.
        if (RequestLog::shows(lower))
            entry.headers[name] = cut(value, RequestLog::kMaxValue);
    }
    ctx.requestLog.add(std::move(entry));
}

} // namespace

// Handled ends the request with what is in res, while Unhandled lets routing go on. The effects of
// one fault combine in a fixed order: latency first, then a drop, which rules out the rest, then a
// stall and a status.
httplib::Server::HandlerResponse
recordAndApplyFaults(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    // Cleared before any return, so that a stall left by an earlier request can't affect this
    // answer, control requests included.
    currentStall().reset();
    // Control requests are neither logged nor matched against faults, so a broad fault can't block
    // the call that clears it.
    if (req.path.rfind("/__control", 0) == 0)
        return httplib::Server::HandlerResponse::Unhandled;

    // Logged before a fault is taken, so requests that are then dropped or answered with an error
    // appear in the log too.
    if (ctx.options.control)
        logRequest(ctx, req);

    const auto fault = ctx.faults.take(req.method, req.path);
    if (!fault)
        return httplib::Server::HandlerResponse::Unhandled;
    if (fault->latencyMs > 0 && !ctx.sleepFor(fault->latencyMs)) {
        sendError(res, 503, "stopping", "The service is stopping.");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (fault->drop) {
        dropConnection(req);
        res.status = 500;
        res.set_header(kFaultHeader, "drop");
        return httplib::Server::HandlerResponse::Handled;
    }
    // Only noted here, for applyStall() to act on once a body exists. Without a status the request
    // goes on to its normal route, and the real answer is stalled.
    if (fault->stallAfterBytes)
        currentStall() = Stall{*fault->stallAfterBytes, fault->stallMs};
    if (fault->status) {
        res.status = *fault->status;
        res.set_header(kFaultHeader, "status");
        // This answer comes before the request's body has been read, so that body would be read
        // as the next request on a kept-alive connection. The client is told not to send another
        // one, and where the answer has a body the service closes the connection after it.
        res.set_header("Connection", "close");
        // HTTP allows no body with 204 or 304, so these get headers only.
        if (*fault->status != 204 && *fault->status != 304) {
            std::string type = fault->contentType;
            if (type.empty())
                type = !fault->body.empty() && fault->body[0] == '<' ? "text/html; charset=utf-8"
                                                                     : kJson;
            // A body to be stalled must sit in res.body, where applyStall() looks for it; a
            // content provider would leave that empty.
            if (fault->stallAfterBytes || fault->body.empty()) {
                res.set_content(fault->body, type); // applyStall() takes it from here
            } else {
                // The provider runs after this function has returned and the local fault is gone,
                // so it shares ownership of a copy.
                auto body = std::make_shared<std::string>(fault->body);
                res.set_content_provider(
                    body->size(), type,
                    [body](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                        const auto n = std::min(length, body->size() - offset);
                        sink.write(body->data() + offset, n);
                        // Written in full: refusing more makes the server end the connection.
                        return offset + n < body->size();
                    });
            }
        }
        return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

// Must run after the answer's body is set. It swaps the body for a provider that announces the
// full length but sends only the first part, so the client sees a pause and then a truncated
// answer.
void applyStall(httplib::Response &res)
{
    const auto &stall = currentStall();
    if (!stall || res.body.empty())
        return;
    const auto after = *stall;
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const auto type = res.get_header_value("Content-Type");
    res.set_content_provider(
        body->size(), type.empty() ? kJson : type,
        [body, after](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            // A negative count is clamped before the cast, which would otherwise turn it into a
            // huge limit. With a 100-byte body and afterBytes 10, the first call writes 10 bytes;
            // with 500, it writes whatever length was asked for.
            const auto limit =
                static_cast<std::size_t>(std::max<std::int64_t>(0, after.afterBytes));
            if (offset < limit)
                sink.write(body->data() + offset, std::min(length, limit - offset));
            std::this_thread::sleep_for(std::chrono::milliseconds(after.ms));
            // Returning false ends the transfer, so the provider pauses only once.
            return false;
        });
}

// The handlers keep a reference to ctx, so it must outlive the server.
void addControlRoutes(httplib::Server &s, ServiceContext &ctx)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    s.Post("/__control/faults", [&ctx](Req req, Res res) {
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded())
            return sendError(res, 400, "invalid_json", "The request body is not valid JSON.");
        try {
            std::vector<Fault> parsed;
            // A single fault object is wrapped in an array, so both forms take the same path.
            for (const auto &item : body.is_array() ? body : json::array({body}))
                parsed.push_back(Fault::fromJson(item));
            // Added only after every item has parsed: if the third of three is invalid, none is
            // added and the client gets 422.
            for (auto &f : parsed)
                ctx.faults.add(std::move(f));
        } catch (const std::invalid_argument &e) {
            return sendError(res, 422, "validation_failed", e.what());
        }
        sendJson(res, 201, {{"faults", ctx.faults.toJson()}});
    });
    s.Get("/__control/faults", [&ctx](Req, Res res) {
        sendJson(res, 200, {{"faults", ctx.faults.toJson()}});
    });
    s.Delete("/__control/faults", [&ctx](Req, Res res) {
        ctx.faults.clear();
        sendJson(res, 200, {{"faults", json::array()}});
    });
    s.Get("/__control/requests",
          [&ctx](Req, Res res) { sendJson(res, 200, ctx.requestLog.toJson()); });
    s.Delete("/__control/requests", [&ctx](Req, Res res) {
        ctx.requestLog.clear();
        sendJson(res, 200, json::array());
    });
    s.Get("/__control/config", [&ctx](Req, Res res) {
        sendJson(
            res, 200,
            {{"poll_steps", ctx.pollSteps.load()}, {"media_ready", ctx.mediaGenerated.load()}});
    });
    s.Post("/__control/config", [&ctx](Req req, Res res) {
        json body = json::parse(req.body, nullptr, false);
        // An array or a bare number is valid JSON but is refused too, since the key lookups below
        // need an object.
        if (body.is_discarded() || !body.is_object())
            return sendError(res, 400, "invalid_json", "The request body must be a JSON object.");
        if (body.contains("poll_steps")) {
            // The type is checked first, so 2.0 and "5" are refused before any conversion. The
            // range is checked at 64 bits, so the later narrowing to int can't lose anything: 1000
            // passes, 1001 gets 422.
            if (!body["poll_steps"].is_number_integer() ||
                body["poll_steps"].get<std::int64_t>() < 0 ||
                body["poll_steps"].get<std::int64_t>() > 1000)
                return sendError(res, 422, "validation_failed",
                                 "\"poll_steps\" must be an integer from 0 to 1000.");
            ctx.pollSteps = static_cast<int>(body["poll_steps"].get<std::int64_t>());
        }
        // Without "poll_steps" nothing changes, so an empty object simply returns the current
        // value.
        sendJson(res, 200, {{"poll_steps", ctx.pollSteps.load()}});
    });
}

} // namespace quillar::server
