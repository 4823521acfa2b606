/*
 * Runs the real service inside the test program and talks to it over loopback. The shared service
 * sits in static members that exist from SetUp to TearDown, so the short helpers such as get, post
 * and demoToken work only in between, and only with that service. A test that needs other limits
 * makes an OwnService and uses its client or port. The raw socket helpers take a port, so they
 * work with either, and can send requests that a proper HTTP client would not.
 */
#pragma once

// One in-process service per test binary, on a free loopback port, with a
// fresh data directory, the control endpoint on and no media generation.

#include "Service.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quillar::server::test {

using nlohmann::json;

struct Reply
{
    int status = 0; // 0: no HTTP answer at all
    // Null when nothing answered, and a discarded value when the answer wasn't JSON; is_object()
    // is false for both.
    json body;
    std::string raw;
    httplib::Headers headers;
};

// Google Test calls SetUp once before the first test and TearDown after the last, provided the
// environment has been registered with it.
class ServerEnvironment : public ::testing::Environment
{
public:
    // Inline, so that several source files of one test binary can include this header and share
    // the same service.
    static inline std::unique_ptr<Service> service;
    static inline std::filesystem::path dataDir;

    void SetUp() override
    {
        char pattern[] = "/tmp/quillar-server-test-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        dataDir = mkdtemp(pattern);
        ServiceOptions options;
        options.port = 0;
        options.dataDir = dataDir;
        options.control = true;
        options.media = false;
        // Far below the default of 1 MiB, so a body just over 65536 bytes is enough to pass the
        // limit.
        options.payloadLimit = 64 * 1024;
        service = std::make_unique<Service>(options);
        // Needed before start(): this is where the free port is chosen.
        service->bind();
        service->start();
    }

    void TearDown() override
    {
        // The service goes first, since its data is in the folder removed next.
        service.reset();
        std::filesystem::remove_all(dataDir);
    }
};

inline int port()
{
    return ServerEnvironment::service->port();
}

// A new client for each call, so no connection or header carries over from one request to the
// next. An answer that stalls for more than 20 seconds counts as none.
inline httplib::Client client()
{
    httplib::Client c("127.0.0.1", port());
    c.set_read_timeout(20, 0);
    return c;
}

inline Reply toReply(const httplib::Result &r)
{
    Reply reply;
    // A failed connection or a time-out leaves status at 0, so a test can expect it without
    // handling an exception.
    if (!r)
        return reply;
    reply.status = r->status;
    reply.raw = r->body;
    reply.headers = r->headers;
    // With exceptions off, a body that isn't JSON, such as an image, gives a discarded value
    // instead of throwing; its bytes are still in raw.
    reply.body = json::parse(r->body, nullptr, false);
    return reply;
}

// An empty token sends no Authorization header at all, which is the case of a client that is not
// signed in.
inline httplib::Headers auth(const std::string &token)
{
    return token.empty() ? httplib::Headers{}
                         : httplib::Headers{{"Authorization", "Bearer " + token}};
}

// The path goes out as given, so values in a query need encode() first.
inline Reply get(const std::string &path, const std::string &token = {})
{
    auto c = client();
    return toReply(c.Get(path, auth(token)));
}

inline Reply post(const std::string &path, const std::string &body, const std::string &token = {})
{
    auto c = client();
    return toReply(c.Post(path, auth(token), body, "application/json"));
}

inline Reply del(const std::string &path, const std::string &token = {})
{
    auto c = client();
    return toReply(c.Delete(path, auth(token)));
}

// Percent-encodes a query value.
inline std::string encode(const std::string &text)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum is undefined for negative values and the shift below must give an
    // index from 0 to 15.
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High four bits first, then the low four: a space is 0x20 and becomes %20. Text in
            // UTF-8 is encoded byte by byte.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Names match without regard to case. A missing header and an empty one both give an empty string.
inline std::string header(const Reply &r, const std::string &name)
{
    const auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

inline std::string api(const std::string &path)
{
    return "/api/v1" + path;
}

// Signs in anew on each call, so each call gives a different token. It relies on the demo account
// being in the service's database.
inline std::string demoToken()
{
    const auto r =
        post(api("/auth/login"), R"({"email":"demo@quillar.local","password":"quillar-demo"})");
    EXPECT_EQ(r.status, 200) << r.raw;
    // An object without a token gives an empty string; anything but an object makes value() throw,
    // which fails the test.
    return r.body.value("token", "");
}

// Every failure answer has the same envelope.
inline void expectEnvelope(const Reply &r, int status)
{
    EXPECT_EQ(r.status, status) << r.raw;
    // A failed ASSERT leaves only this helper, not the calling test. It has to come before the
    // indexing below, as reading a missing key of a const object is undefined.
    ASSERT_TRUE(r.body.is_object()) << r.raw;
    ASSERT_TRUE(r.body.contains("error")) << r.raw;
    EXPECT_TRUE(r.body["error"]["message"].is_string());
    EXPECT_FALSE(r.body["error"]["message"].get<std::string>().empty());
    EXPECT_TRUE(r.body["error"]["code"].is_string());
}

// A service of a test's own, for limits other than the shared one's: the
// same options as the shared service, then `adjust`.
class OwnService
{
public:
    // adjust runs after the presets and before the service is made, so it can override any of
    // them. An empty function is skipped. If it changes dataDir, m_dir still names the folder made
    // here, and that is the one removed at the end.
    explicit OwnService(const std::function<void(ServiceOptions &)> &adjust = {})
    {
        char pattern[] = "/tmp/quillar-server-own-XXXXXX";
        m_dir = mkdtemp(pattern);
        ServiceOptions options;
        options.port = 0;
        options.dataDir = m_dir;
        options.control = true;
        options.media = false;
        options.payloadLimit = 64 * 1024;
        if (adjust)
            adjust(options);
        m_service = std::make_unique<Service>(options);
        m_service->bind();
        m_service->start();
    }
    ~OwnService()
    {
        // Ended explicitly because members are destroyed only after this body, when the folder
        // would already be gone.
        m_service.reset();
        std::filesystem::remove_all(m_dir);
    }
    OwnService(const OwnService &) = delete;
    OwnService &operator=(const OwnService &) = delete;

    int port() const { return m_service->port(); }
    Service &service() { return *m_service; }
    const std::filesystem::path &dataDir() const { return m_dir; }
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", port());
        c.set_read_timeout(20, 0);
        return c;
    }

private:
    std::filesystem::path m_dir;
    std::unique_ptr<Service> m_service;
};

// A plain TCP connection to a loopback port; -1 when it cannot be made.
inline int connectTo(int toPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(toPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The test of fd comes first, so connect is never called without a socket; one that was opened
    // but couldn't connect is closed before returning.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Everything that arrives on `fd` until the peer closes it or `timeout` passes.
inline std::string readAll(int fd, std::chrono::milliseconds timeout)
{
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + timeout;
    char buffer[16 * 1024];
    for (;;) {
        // Worked out again each round against one fixed end, so a peer that sends a byte now and
        // then can't stretch the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // Zero from poll is a time-out and a negative value an error. Either way the caller gets
        // what has arrived so far.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the peer has closed its side, a negative value that the connection failed.
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer;
}

// Sends a raw request (from a thread of its own, so a service that stops
// reading cannot block the test) and returns what the service answers
// before it closes the connection.
inline std::string exchange(int toPort, const std::string &request,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const int fd = connectTo(toPort);
    if (fd < 0)
        return {};
    // Holds request by reference, which works because the thread is joined before this function
    // returns.
    std::thread sender([fd, &request] {
        std::size_t sent = 0;
        while (sent < request.size()) {
            // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
            // closed connection into an error, where SIGPIPE would end the whole test binary.
            const auto n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
    });
    auto answer = readAll(fd, timeout);
    ::shutdown(fd, SHUT_RDWR);
    // The shutdown before it wakes a sender still blocked in send(), so the join can't hang. The
    // descriptor is closed only afterwards, so its number can't be reused while the sender still
    // has it.
    sender.join();
    ::close(fd);
    return answer;
}

// The status of a raw HTTP answer; 0 when there is none.
inline int statusOf(const std::string &answer)
{
    // The prefix is 9 characters long and the status takes the next 3, so at least 12 are needed:
    // "HTTP/1.1 503" gives 503. Another protocol version gives 0.
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12)
        return 0;
    return std::atoi(answer.substr(9, 3).c_str());
}

// One header line with its line ending; the caller still adds the blank line that ends the
// headers.
inline std::string hostHeader(int toPort)
{
    return "Host: 127.0.0.1:" + std::to_string(toPort) + "\r\n";
}

} // namespace quillar::server::test
