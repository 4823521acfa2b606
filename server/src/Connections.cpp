#include "Connections.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillar::server {

namespace {

using Clock = std::chrono::steady_clock;

// Set on the accepting thread while it refuses a connection over the cap.
thread_local bool t_refuse = false;
// Set on a serving thread when the current request overran its byte budget.
thread_local Overrun t_overrun = Overrun::None;

// The whole answer to a connection over the cap.
const std::string &refusal()
{
    static const std::string answer = [] {
        const std::string body = R"({"error":{"message":"The service is busy; try again.",)"
                                 R"("code":"service_unavailable"}})";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; "
               "charset=utf-8\r\nRetry-After: 1\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    return answer;
}

// Waits until `fd` is ready for `events`, at most `timeout`; false on time-out or error.
bool waitFor(int fd, short events, std::chrono::milliseconds timeout)
{
    if (timeout.count() <= 0)
        return false;
    pollfd p{fd, events, 0};
    int rc = 0;
    do {
        rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

void addressOf(const sockaddr_storage &a, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&a);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&a);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

// A socket read through a buffer. Each request gets a deadline and a byte
// budget for what it sends; past either, reads fail and the request ends.
class ConnectionStream final : public httplib::Stream
{
public:
    ConnectionStream(int fd, const ConnectionLimits &limits) : m_fd(fd), m_limits(limits) {}

    void beginRequest()
    {
        m_deadline = Clock::now() + m_limits.requestTimeout;
        m_budget = m_limits.headerBytes;
        m_phase = Overrun::Headers;
        m_failed = false;
        t_overrun = Overrun::None;
    }
    // The headers are in; what follows is the body.
    void beginBody()
    {
        m_budget = m_limits.bodyBytes;
        m_phase = Overrun::Body;
    }
    bool overran() const { return t_overrun != Overrun::None; }
    bool failed() const { return m_failed; }
    bool hasBuffered() const { return m_pos < m_len; }

    bool is_readable() const override { return hasBuffered() || waitFor(m_fd, POLLIN, readWait()); }
    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_limits.ioTimeout); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (!hasBuffered()) {
            if (m_budget == 0) {
                t_overrun = m_phase;
                m_failed = true;
                return -1;
            }
            if (!waitFor(m_fd, POLLIN, readWait())) {
                m_failed = true;
                return -1;
            }
            ssize_t got = 0;
            do {
                got = ::recv(m_fd, m_buffer, std::min(sizeof m_buffer, m_budget), 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                m_failed = true;
                return got;
            }
            m_budget -= static_cast<std::size_t>(got);
            m_pos = 0;
            m_len = static_cast<std::size_t>(got);
        }
        const auto n = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_buffer + m_pos, n);
        m_pos += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t sent = 0;
        do {
            sent = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getpeername(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            addressOf(a, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            addressOf(a, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    // A read waits for the usual I/O time-out, but never past the request's deadline.
    std::chrono::milliseconds readWait() const
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        return std::min(left, m_limits.ioTimeout);
    }

    int m_fd;
    const ConnectionLimits &m_limits;
    Clock::time_point m_deadline;
    std::size_t m_budget = 0;
    Overrun m_phase = Overrun::Headers;
    bool m_failed = false;
    char m_buffer[16 * 1024];
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
};

// Workers started as connections need them, up to a maximum; connections
// beyond the cap (served and waiting together) are refused at once.
class WorkerPool final : public httplib::TaskQueue
{
public:
    explicit WorkerPool(const ConnectionLimits &limits) : m_limits(limits) {}

    void enqueue(std::function<void()> fn) override
    {
        std::unique_lock lock(m_mutex);
        if (m_busy + m_jobs.size() >= m_limits.maxConnections) {
            lock.unlock();
            // Runs on the accepting thread, which only writes a short refusal.
            t_refuse = true;
            fn();
            t_refuse = false;
            return;
        }
        m_jobs.push_back(std::move(fn));
        if (m_idle < m_jobs.size() && m_threads.size() < m_limits.maxWorkers)
            m_threads.emplace_back([this] { work(); });
        lock.unlock();
        m_wake.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (auto &t : m_threads)
            t.join();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty())
                return; // stopping, and nothing left to serve
            auto fn = std::move(m_jobs.front());
            m_jobs.pop_front();
            ++m_busy;
            lock.unlock();
            fn();
            lock.lock();
            --m_busy;
        }
    }

    const ConnectionLimits &m_limits;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_busy = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

// The stream of the request being served on this thread.
thread_local ConnectionStream *t_stream = nullptr;

} // namespace

HttpServer::HttpServer(ConnectionLimits limits) : m_limits(limits)
{
    new_task_queue = [this] { return new WorkerPool(m_limits); };
}

void HttpServer::setRequestSetup(std::function<void(httplib::Request &)> setup)
{
    m_setup = std::move(setup);
}

void HttpServer::raiseBacklog()
{
    // The library listens with a backlog of 5; listening again on the bound
    // socket sets a new one.
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET)
        ::listen(sock, m_limits.listenBacklog);
}

Overrun HttpServer::overrun()
{
    return t_overrun;
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    if (t_refuse) {
        ::send(sock, refusal().data(), refusal().size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(sock, SHUT_WR);
        // Read away what already came, so that closing does not reset the
        // connection before the client has read the answer.
        char sink[4096];
        while (::recv(sock, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        ::close(sock);
        return false;
    }
    ConnectionStream stream(sock, m_limits);
    t_stream = &stream;
    const std::function<void(httplib::Request &)> setup = [this](httplib::Request &req) {
        t_stream->beginBody();
        if (m_setup)
            m_setup(req);
    };
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        // Wait for the next request in short steps, so that stopping is prompt.
        const auto idleUntil = Clock::now() + m_limits.idleTimeout;
        bool ready = stream.hasBuffered();
        while (!ready && svr_sock_ != INVALID_SOCKET && Clock::now() < idleUntil)
            ready = waitFor(sock, POLLIN, std::chrono::milliseconds(100));
        if (!ready || svr_sock_ == INVALID_SOCKET)
            break;
        stream.beginRequest();
        bool closed = false;
        ok = process_request(stream, left == 1, closed, setup);
        if (stream.overran()) {
            // The answer is sent; read away (for a moment) what the client is
            // still sending, so that closing does not reset the connection
            // before the client reads the answer.
            ::shutdown(sock, SHUT_WR);
            char sink[16 * 1024];
            const auto until = Clock::now() + std::chrono::milliseconds(500);
            while (Clock::now() < until && waitFor(sock, POLLIN, std::chrono::milliseconds(100)))
                if (::recv(sock, sink, sizeof sink, 0) <= 0)
                    break;
            break;
        }
        // A request that could not be read whole (too slow, too large, cut
        // off) ends the connection.
        if (!ok || closed || stream.failed())
            break;
    }
    t_stream = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace quillar::server
