#pragma once

// How the service holds its connections: each request must arrive whole
// within a time and a byte budget, idle connections are closed, the number
// of open connections is capped, and the listen backlog is raised.

#include <chrono>
#include <cstddef>
#include <functional>
#include <httplib.h>

namespace quillar::server {

struct ConnectionLimits
{
    std::size_t maxConnections = 1024; // open connections beyond this are refused with 503
    std::size_t maxWorkers = 512;      // threads serving connections, started as needed
    int listenBacklog = 512;
    std::chrono::milliseconds requestTimeout{10000}; // a whole request must arrive within this
    std::chrono::milliseconds idleTimeout{5000};     // an idle connection is closed after this
    std::chrono::milliseconds ioTimeout{5000};       // one read or write waits at most this
    std::size_t headerBytes = 64 * 1024;             // request line and headers, as sent
    std::size_t bodyBytes = 1024 * 1024 + 16 * 1024; // the body as framed (chunks included)
};

// What a request sent more of than it may.
enum class Overrun
{
    None,
    Headers,
    Body
};

class HttpServer : public httplib::Server
{
public:
    explicit HttpServer(ConnectionLimits limits);

    // Called with each request after its headers are read, before its body
    // and before routing.
    void setRequestSetup(std::function<void(httplib::Request &)> setup);
    // Raises the backlog of the bound socket; call after binding.
    void raiseBacklog();

    // On the thread serving a request: whether it overran its byte budget
    // (the service then answers 431 or 413).
    static Overrun overrun();

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits m_limits;
    std::function<void(httplib::Request &)> m_setup;
};

} // namespace quillar::server
