// quillar-server-load: drives a local service with heavy and hostile clients
// and says whether it held up. Not part of the test run; see server/README.md.
//
//   quillar-server-load --server build/bin/quillar-server   (starts its own)
//   quillar-server-load --port PORT                         (a running one)
//
// Abuse phase (with --abuse): a 300 MiB chunked body, header floods, 100
// clients with wrong passwords and 200 requests for images not made yet,
// with the service's peak memory (own service only).
// Load phase: CLIENTS clients asking for catalogue pages for SECONDS seconds
// while SLOW clients trickle their requests byte by byte and a health check
// runs every 250 ms with a 1 s time-out.
// Exit status 0 when p99 < 1 s, no request failed, no health check failed
// (and the peak memory stayed under 200 MB); 1 otherwise.
#include "Process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options
{
    std::string server;
    // 0 means not given. When the tool starts its own service, main stores the port read from its
    // output here.
    int port = 0;
    int clients = 200;
    int slow = 100;
    int seconds = 30;
    bool abuse = false;
};

std::atomic<bool> g_stop{false};

// Returns a connected socket that the caller has to close, or -1. A socket whose connection failed
// is closed here, so retrying in a loop doesn't use up descriptors.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Peak resident memory of a process in MiB, sampled while `running`.
class MemoryWatch
{
public:
    // Without a process to watch (pid 0 or less) no thread is started and the peak stays 0. The
    // thread uses m_done and m_peak, which are both initialized before this body runs.
    explicit MemoryWatch(pid_t pid) : m_pid(pid)
    {
        if (pid > 0)
            m_thread = std::thread([this] {
                while (!m_done) {
                    // This thread alone writes the peak, so a separate load and store lose
                    // nothing; it is atomic because finish() reads it from another thread.
                    m_peak = std::max(m_peak.load(), residentMiB());
                    // A rise that lasts less than these 100 ms can fall between two samples and go
                    // unnoticed.
                    std::this_thread::sleep_for(100ms);
                }
            });
    }
    ~MemoryWatch() { finish(); }
    // Stops the sampling and returns the peak. It can be called again: the second time there is
    // nothing left to join. That matters because main calls it for the result and the destructor
    // calls it once more, since destroying a thread that is still joinable would end the program.
    double finish()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }

private:
    double residentMiB() const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        // Linux gives this value in kB, so "VmRSS: 153600 kB" becomes 150 MiB; stod skips the
        // blanks and stops at the unit. If the process is gone there is no such line, and the 0
        // returned leaves the peak as it was.
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stod(line.substr(6)) / 1024.0;
        return 0;
    }
    pid_t m_pid;
    std::atomic<bool> m_done{false};
    std::atomic<double> m_peak{0};
    std::thread m_thread;
};

std::string host(int port)
{
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// Sends as much of `request` as the service takes, then reads the status.
int rawStatus(int port, const std::string &head, std::size_t bodyBytes, bool chunked)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return 0;
    // Ten seconds for each send and for the read, so a service that stops reading or never answers
    // can't block the tool for good.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string chunk(1024 * 1024, 'x');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    // Goes in steps of 1 MiB, so a 300 MiB body never exists in memory as a whole. No closing
    // zero-length chunk follows: the status read below is the answer to a body that hasn't ended.
    for (std::size_t sent = 0; sent < bodyBytes; sent += chunk.size()) {
        std::string piece = chunked ? size + chunk + "\r\n" : chunk;
        // A failed send ends the body but not the function, because the service may have refused
        // early and its answer can still be waiting to be read.
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) <= 0)
            break;
    }
    char answer[64] = {};
    const auto got = ::recv(fd, answer, sizeof answer - 1, 0);
    ::close(fd);
    // In "HTTP/1.1 413" the status starts at offset 9 and ends at 11, so more than 12 bytes are
    // needed to be sure it is complete. 0 stands for no usable answer.
    return got > 12 ? std::atoi(answer + 9) : 0;
}

void abusePhase(int port)
{
    std::cout << "abuse: 300 MiB chunked body -> "
              << rawStatus(
                     port,
                     "POST /api/v1/auth/register HTTP/1.1\r\n" + host(port) +
                         "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
                     300u * 1024 * 1024, true)
              << std::endl;
    std::string flood = "GET /api/v1/health HTTP/1.1\r\n" + host(port);
    for (int i = 0; i < 5000; ++i)
        flood += "X-Flood-" + std::to_string(i) + ": " + std::string(8000, 'f') + "\r\n";
    flood += "\r\n";
    std::vector<int> floods;
    floods.reserve(10);
    for (int i = 0; i < 10; ++i)
        floods.push_back(rawStatus(port, flood, 0, false));
    std::cout << "abuse: 10 requests with 5,000 headers of 8 KB -> " << floods.front() << std::endl;

    std::atomic<int> throttled{0}, refused{0}, images{0}, busy{0};
    std::vector<std::thread> threads;
    threads.reserve(100);
    for (int i = 0; i < 100; ++i)
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30, 0);
            for (int n = 0; n < 3; ++n) {
                const auto r = c.Post("/api/v1/auth/login",
                                      "{\"email\":\"demo@quillar.local\",\"password\":\"wrong " +
                                          std::to_string(i) + "\"}",
                                      "application/json");
                if (r && r->status == 429)
                    ++throttled;
                else if (r && r->status == 401)
                    ++refused;
            }
        });
    for (int i = 0; i < 200; ++i)
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60, 0);
            const auto r = c.Get("/images/logo/channel-" + std::to_string(2001 + i) + ".png");
            if (r && r->status == 200)
                ++images;
            else if (r && r->status == 503)
                ++busy;
        });
    for (auto &t : threads)
        t.join();
    std::cout << "abuse: wrong passwords: " << refused << " checked (401), " << throttled
              << " throttled (429)\n"
              << "abuse: 200 new images: " << images << " made, " << busy
              << " told to come back (503)" << std::endl;
}

struct LoadResult
{
    std::vector<double> latencies; // seconds
    long failures = 0;
    long healthChecks = 0;
    long healthFailures = 0;
};

LoadResult loadPhase(const Options &o, int port)
{
    LoadResult result;
    std::mutex mutex;
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);

    // Slow clients: a request byte now and then; a new connection when the
    // service closes one.
    std::thread slow([&] {
        std::vector<int> fds(static_cast<std::size_t>(o.slow), -1);
        const std::string request =
            "GET /api/v1/movies HTTP/1.1\r\n" + host(port) + "X-Slow: " + std::string(4096, 's');
        std::size_t at = 0;
        while (Clock::now() < end) {
            for (auto &fd : fds) {
                if (fd < 0)
                    fd = connectTo(port);
                if (fd >= 0 && ::send(fd, request.data() + at % request.size(), 1,
                                      MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                    ::close(fd);
                    fd = -1;
                }
            }
            ++at;
            std::this_thread::sleep_for(500ms);
        }
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    });
    std::this_thread::sleep_for(1s); // the slow ones are connected first

    std::thread health([&] {
        while (Clock::now() < end) {
            httplib::Client c("127.0.0.1", port);
            c.set_connection_timeout(1, 0);
            c.set_read_timeout(1, 0);
            const auto r = c.Get("/api/v1/health");
            std::lock_guard lock(mutex);
            ++result.healthChecks;
            if (!r || r->status != 200)
                ++result.healthFailures;
            std::this_thread::sleep_for(250ms);
        }
    });

    const std::vector<std::string> paths = {"/api/v1/movies?page=1",
                                            "/api/v1/movies?page=2&per_page=60",
                                            "/api/v1/tv",
                                            "/api/v1/live-tv?country=BD&page=2",
                                            "/api/v1/movies/1",
                                            "/api/v1/tv/501",
                                            "/api/v1/movies/filters",
                                            "/api/v1/health",
                                            "/api/v1/catalog/movies?sort=rating&genre=Drama"};
    std::vector<std::thread> clients;
    clients.reserve(static_cast<std::size_t>(std::max(o.clients, 0)));
    for (int i = 0; i < o.clients; ++i)
        clients.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_read_timeout(10, 0);
            std::vector<double> mine;
            long failed = 0;
            for (std::size_t n = static_cast<std::size_t>(i); Clock::now() < end; ++n) {
                const auto start = Clock::now();
                const auto r = c.Get(paths[n % paths.size()]);
                mine.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (!r || r->status != 200)
                    ++failed;
            }
            std::lock_guard lock(mutex);
            result.latencies.insert(result.latencies.end(), mine.begin(), mine.end());
            result.failures += failed;
        });
    for (auto &t : clients)
        t.join();
    health.join();
    slow.join();
    return result;
}

// Sorts the caller's vector in place, then takes the value at p times the last index, rounded
// down. With 200 values, p = 0.99 gives 197.01 and so index 197.
double percentile(std::vector<double> &values, double p)
{
    // Without this, size() - 1 would wrap around to a huge index.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the value after an option and moves i past it. A missing value becomes an empty
        // string, which atoi turns into 0, so a bare --port counts as not given.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--server")
            o.server = next();
        else if (arg == "--port")
            o.port = std::atoi(next().c_str());
        else if (arg == "--clients")
            o.clients = std::atoi(next().c_str());
        else if (arg == "--slow")
            o.slow = std::atoi(next().c_str());
        else if (arg == "--seconds")
            o.seconds = std::atoi(next().c_str());
        else if (arg == "--abuse")
            o.abuse = true;
        else {
            std::cerr << "usage: quillar-server-load (--server BINARY | --port PORT) [--clients N]"
                         " [--slow N] [--seconds N] [--abuse]\n";
            return 2;
        }
    }
    // True when both are given or neither is: the two conditions are equal just in those cases.
    if (o.server.empty() == (o.port == 0)) {
        std::cerr << "quillar-server-load: give either --server or --port\n";
        return 2;
    }

    pid_t pid = -1;
    std::filesystem::path dataDir;
    if (!o.server.empty()) {
        char pattern[] = "/tmp/quillar-server-load-XXXXXX";
        dataDir = mkdtemp(pattern);
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        pid = quillar::server::spawnProgram(
            {o.server, "--port", "0", "--data-dir", dataDir.string(), "--no-media"}, fds[1], false);
        ::close(fds[1]);
        FILE *out = fdopen(fds[0], "r");
        char line[256] = {};
        // Waits for the line with the address. The tool's copy of the write end is closed by then,
        // so a service that exits early ends the wait with null.
        if (pid <= 0 || fgets(line, sizeof line, out) == nullptr) {
            std::cerr << "quillar-server-load: the service did not start\n";
            return 1;
        }
        fclose(out);
        const std::string text = line;
        o.port = std::atoi(text.substr(text.rfind(':') + 1).c_str());
        std::cout << "service " << pid << " on port " << o.port << std::endl;
    }

    MemoryWatch memory(pid);
    if (o.abuse)
        abusePhase(o.port);
    auto result = loadPhase(o, o.port);
    // Read before the service is told to stop, so the peak covers both phases.
    const double peak = memory.finish();

    const double p50 = percentile(result.latencies, 0.50);
    const double p99 = percentile(result.latencies, 0.99);
    std::printf("load: %zu requests from %d clients in %d s (%d slow clients), %ld failed\n",
                result.latencies.size(), o.clients, o.seconds, o.slow, result.failures);
    // The maximum is the last element just because percentile has already sorted the latencies, so
    // this has to stay below those calls.
    std::printf("load: p50 %.3f s, p99 %.3f s, max %.3f s\n", p50, p99,
                result.latencies.empty() ? 0.0 : result.latencies.back());
    std::printf("health: %ld checks, %ld failed\n", result.healthChecks, result.healthFailures);
    if (pid > 0)
        std::printf("memory: peak %.0f MiB\n", peak);

    // A service reached through --port is left running. The tool's own is waited for before its
    // folder is removed, so it can't still be writing there.
    if (pid > 0) {
        kill(pid, SIGTERM);
        quillar::server::waitProgram(pid);
        std::filesystem::remove_all(dataDir);
    }
    // The memory limit applies just to a service the tool started. With --port the peak is 0 and
    // is not part of the verdict.
    const bool ok =
        p99 < 1.0 && result.failures == 0 && result.healthFailures == 0 && (pid <= 0 || peak < 200);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
