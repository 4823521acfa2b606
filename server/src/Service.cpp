/*
 * Assembles the HTTP service and runs its life cycle. Construction opens the database, installs
 * the request handlers and adds the route groups, all sharing one context. bind() must follow,
 * since the accepted hosts and the origin depend on the real port; it also starts sample media
 * generation on a thread of its own. Then run() serves on the calling thread, or start() on a
 * background one. stop() ends both the server and the media script, and the destructor joins the
 * threads before the context they use goes away.
 */
#include "Service.h"

#include "Catalogue.h"
#include "Connections.h"
#include "Guards.h"
#include "Http.h"
#include "Process.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <httplib.h>
#include <iostream>
#include <sodium.h>
#include <thread>

namespace quillar::server {

namespace fs = std::filesystem;

// The context is declared before the server because the server's limits are computed from its
// options. Both threads use these members, so they must be joined before this object is destroyed.
struct Service::Impl
{
    ServiceContext ctx;
    HttpServer server;
    std::thread listener;
    std::thread mediaThread;
    // The running media script, or -1 when there is none. The media thread writes it and stop()
    // reads it from another thread, hence the atomic.
    std::atomic<pid_t> mediaPid{-1};

    explicit Impl(ServiceOptions o) : ctx(std::move(o)), server(limitsFrom(ctx.options)) {}

    static ConnectionLimits limitsFrom(const ServiceOptions &o)
    {
        ConnectionLimits limits;
        // At least one connection and one worker, even when the options say 0.
        limits.maxConnections = std::max<std::size_t>(1, o.maxConnections);
        limits.maxWorkers = std::max<std::size_t>(1, o.maxWorkers);
        limits.listenBacklog = o.listenBacklog;
        limits.requestTimeout = std::chrono::milliseconds(o.requestTimeoutMs);
        limits.idleTimeout = std::chrono::milliseconds(o.idleTimeoutMs);
        // A chunked body carries its framing too; allow for it above the payload limit.
        limits.bodyBytes = o.payloadLimit + 16 * 1024;
        return limits;
    }

    bool mediaPresent() const
    {
        // All three marker files must be there; a partly filled media directory does not count as
        // present.
        const auto m = ctx.mediaDir();
        return fs::exists(m / "vod/long/.complete") && fs::exists(m / "vod/short/.complete") &&
               fs::exists(m / "live/.seamless");
    }

    void startMediaGeneration();
};

void Service::Impl::startMediaGeneration()
{
    if (!ctx.options.media)
        return;
    // Media left by an earlier run is used again, and no thread is started.
    if (mediaPresent()) {
        ctx.mediaGenerated = true;
        return;
    }
    mediaThread = std::thread([this] {
        std::cerr << "quillar-server: generating sample media in " << ctx.mediaDir().string()
                  << " ...\n";
        // The script's progress goes to our standard error, so that standard
        // output carries only the "listening" line that scripts wait for.
        const pid_t pid = spawnProgram({ctx.options.mediaScript.string(),
                                        ctx.options.dataDir.string(), ctx.options.mediaProfile},
                                       2, true);
        mediaPid = pid;
        const int rc = waitProgram(pid);
        // The child has been waited for, so stop() should find no pid to signal.
        mediaPid = -1;
        // A zero exit status is not enough: the marker files must exist too. Otherwise the flag
        // stays false and playback sessions keep reporting that they are preparing.
        if (rc == 0 && mediaPresent()) {
            ctx.mediaGenerated = true;
            std::cerr << "quillar-server: sample media ready\n";
        } else if (!ctx.stopping) {
            // Not reported during shutdown, when stop() has ended the script itself and a failure
            // is expected.
            std::cerr << "quillar-server: media generation failed ("
                      << ctx.options.mediaScript.string()
                      << "); playback sessions will stay in preparation\n";
        }
    });
}

// The order matters: the data directory must exist before the database file in it is opened, and
// the database must be prepared before the demo user is added. A failure throws, so no half-built
// service is left.
Service::Service(ServiceOptions options) : d(std::make_unique<Impl>(std::move(options)))
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    fs::create_directories(d->ctx.options.dataDir);
    d->ctx.db = std::make_unique<Database>((d->ctx.options.dataDir / "quillar.sqlite3").string());
    prepareDatabase(*d->ctx.db);
    d->ctx.seedDemoUser();

    auto &s = d->server;
    s.set_payload_max_length(d->ctx.options.payloadLimit);
    s.set_keep_alive_max_count(100);
    // A response goes out as two writes (head, then body). With Nagle's algorithm the body
    // waits for the client to acknowledge the head, which a client on a reused connection
    // delays by up to 40 ms: every request after a connection's first would take that long.
    s.set_tcp_nodelay(true);
    s.setRequestSetup(screenRanges);
    // A refused request goes no further, so it is neither recorded nor given a fault. The hosts
    // are read at request time, which lets bind() fill them in after this handler is installed.
    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (refuseRequest(d->ctx.hosts, req, res))
            return httplib::Server::HandlerResponse::Handled;
        return recordAndApplyFaults(d->ctx, req, res);
    });
    s.set_post_routing_handler(
        [](const httplib::Request &, httplib::Response &res) { applyStall(res); });
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &,
                                                                httplib::Response &res) {
        // Replies that already have content, and those made by a fault, stay as they are. Only
        // bare error statuses get a JSON body below.
        if (!res.body.empty() || res.has_header(kFaultHeader) || res.content_length_ > 0)
            return httplib::Server::HandlerResponse::Unhandled;
        // A request that sent more than it may fails as unreadable; say why.
        if (res.status == 400 && HttpServer::overrun() == Overrun::Headers)
            res.status = 431;
        else if (res.status == 400 && HttpServer::overrun() == Overrun::Body)
            res.status = 413;
        // Works on the corrected status: a 400 caused by oversized headers arrives here as 431 and
        // gets that message.
        switch (res.status) {
        case 400:
            sendError(res, 400, "bad_request", "The request could not be understood.");
            break;
        case 431:
            sendError(res, 431, "headers_too_large", "The request headers are too large.");
            break;
        case 404:
            notFound(res);
            break;
        case 405:
            sendError(res, 405, "method_not_allowed", "This method is not allowed here.");
            break;
        case 413:
            sendError(res, 413, "payload_too_large", "The request body is too large.");
            break;
        case 414:
            sendError(res, 414, "uri_too_long", "The request address is too long.");
            break;
        case 416:
            sendError(res, 416, "range_not_satisfiable", "The requested range is not available.");
            break;
        default:
            sendError(res, res.status, "error", "The request failed.");
            break;
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler(
        [](const httplib::Request &req, httplib::Response &res, const std::exception_ptr &ep) {
            try {
                // Rethrown only to reach its message. The detail goes to the log, and the client
                // sees just a general 500.
                if (ep)
                    std::rethrow_exception(ep);
            } catch (const std::exception &e) {
                std::cerr << "quillar-server: error in " << req.method << " " << req.path << ": "
                          << e.what() << "\n";
            } catch (...) {
                std::cerr << "quillar-server: unknown error in " << req.method << " " << req.path
                          << "\n";
            }
            sendError(res, 500, "internal_error", "Internal server error.");
        });
    addAuthRoutes(s, d->ctx);
    addCatalogueRoutes(s, d->ctx);
    addPlaybackRoutes(s, d->ctx);
    addMediaRoutes(s, d->ctx);
    if (d->ctx.options.control)
        addControlRoutes(s, d->ctx);
}

Service::~Service()
{
    // Must come before the joins: the listener thread returns only once the server stops, and the
    // media thread waits for its script to end.
    stop();
    if (d->listener.joinable())
        d->listener.join();
    if (d->mediaThread.joinable())
        d->mediaThread.join();
}

int Service::bind()
{
    // Port 0 lets the system choose a free port, so the bound port can differ from the configured
    // one.
    if (d->ctx.options.port == 0)
        d->ctx.boundPort = d->server.bind_to_any_port(d->ctx.options.host);
    else if (d->server.bind_to_port(d->ctx.options.host, d->ctx.options.port))
        d->ctx.boundPort = d->ctx.options.port;
    if (d->ctx.boundPort <= 0)
        throw std::runtime_error("cannot listen on " + d->ctx.options.host + ":" +
                                 std::to_string(d->ctx.options.port));
    d->server.raiseBacklog();
    // Built from the bound port, not the option: with port 0 configured and 40321 assigned, 40321
    // is used.
    d->ctx.hosts = ownHosts(d->ctx.options.host, d->ctx.boundPort);
    d->ctx.origin = ownOrigin(d->ctx.options.host, d->ctx.boundPort);
    // Comes after the failure check, so a service that cannot listen does not launch the script.
    d->startMediaGeneration();
    return d->ctx.boundPort;
}

void Service::run()
{
    // Blocks until stop() is called; bind() must have succeeded before.
    d->server.listen_after_bind();
}

void Service::start()
{
    d->listener = std::thread([this] { run(); });
    // Returns once the server is accepting, so the caller can connect straight away. The stopping
    // flag ends the wait if the service is stopped before that.
    while (!d->server.is_running() && !d->ctx.stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void Service::stop()
{
    // Set before the signal, so that the media thread sees it when its script dies and does not
    // log a failure.
    d->ctx.stopping = true;
    const pid_t pid = d->mediaPid.load();
    // The test is essential: kill() with -1 would signal every process this user is allowed to
    // signal.
    if (pid > 0)
        kill(pid, SIGTERM);
    d->server.stop();
}

int Service::port() const
{
    return d->ctx.boundPort;
}

bool Service::mediaReady() const
{
    return d->ctx.mediaGenerated;
}

std::size_t Service::loggedRequests() const
{
    return d->ctx.requestLog.size();
}

} // namespace quillar::server
