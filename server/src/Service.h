#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace quillar::server {

struct ServiceOptions
{
    std::string host = "127.0.0.1";
    int port = 47630; // 0 picks a free port
    std::filesystem::path dataDir;
    bool control = false;              // enables /__control (faults, request log, config)
    bool media = true;                 // generate the sample media when it is missing
    int pollSteps = 3;                 // polls before a playback session is ready
    std::filesystem::path mediaScript; // the generate-media script
    // "light" (small, quick to make: the default, for tests) or "realistic" (720p30 video,
    // posters 500x750 and backdrops 1920x1080, as real catalogues serve; for the benchmarks).
    // Each profile keeps its media and images in folders of its own under the data folder.
    std::string mediaProfile = "light";
    int liveSegmentSeconds = 4;
    int liveWindow = 4; // segments listed in a live playlist
    std::size_t payloadLimit = 1024 * 1024;

    // Connections: beyond the cap new ones are refused with 503; a request
    // must arrive whole within the request time-out; idle ones are closed.
    std::size_t maxConnections = 1024;
    std::size_t maxWorkers = 512;
    int listenBacklog = 512;
    int requestTimeoutMs = 10000;
    int idleTimeoutMs = 5000;

    // Failed password checks allowed per address and per account within the
    // window; past them, sign-in answers 429 until the window moves on.
    int failedLoginsPerAddress = 30;
    int failedLoginsPerAccount = 10;
    int failedLoginWindowSeconds = 60;
    int passwordHashSlots = 2; // Argon2 runs at once (64 MiB each)

    int imageSlots = 2;       // images generated at once
    int imageQueueLimit = 32; // requests waiting for a generation; more answer 503

    std::size_t sessionsPerUser = 200; // a user's oldest playback session expires first
    std::size_t sessionsTotal = 100000;

    std::size_t requestLogEntries = 2000;
    std::size_t requestLogBytes = 4 * 1024 * 1024;
};

// The local service: the REST interface under /api/v1, images, media and the
// optional control endpoint. bind() then run() (blocking) or start() (on a
// thread of its own); stop() ends it.
class Service
{
public:
    explicit Service(ServiceOptions options);
    ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    int bind(); // returns the port actually bound; throws on failure
    void run();
    void start();
    void stop();
    int port() const;
    bool mediaReady() const;
    std::size_t loggedRequests() const; // entries in the request log

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace quillar::server
