// The service under hostile and heavy clients: oversized requests however
// framed, a bounded request log, throttled password checks, bounded image
// generation, slow and idle connections, playback session caps, media for
// members only, byte ranges, and requests addressed to or sent from
// somewhere else.
#include "ServerFixture.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <set>

namespace quillar::server::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds a body in chunked transfer coding: each chunk is its length in hex, a line break, that
// many x's and a line break, and a zero-length chunk ends it. chunked(250, 100) gives chunks "64",
// "64" and "32", the last one cut to the 50 bytes left. `chunk` must not be 0, or the loop would
// never advance.
std::string chunked(std::size_t bytes, std::size_t chunk)
{
    std::string body;
    char size[32];
    for (std::size_t sent = 0; sent < bytes; sent += chunk) {
        const auto n = std::min(chunk, bytes - sent);
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        body += size + std::string(n, 'x') + "\r\n";
    }
    return body + "0\r\n\r\n";
}

// ---------------------------------------------------------------- request size

TEST(RequestLimits, BodiesAndHeadersAreBoundedHoweverFramed)
{
    const int p = port();
    // Stops before the blank line that ends the headers, so that each case can add its own framing
    // header, Content-Length or Transfer-Encoding, and then its body.
    const std::string post = "POST /api/v1/auth/login HTTP/1.1\r\n" + hostHeader(p) +
                             "Content-Type: application/json\r\n";
    struct Case
    {
        const char *name;
        std::string request;
        int status;
    };
    // A hundred headers of 8,000 bytes each: it is their sum that has to be refused. The blank
    // line that completes the request is added in the case below.
    std::string manyHeaders = "GET /api/v1/health HTTP/1.1\r\n" + hostHeader(p);
    for (int i = 0; i < 100; ++i)
        manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(8000, 'h') + "\r\n";
    // Both ways of framing an oversized body must end in 413. The 200 KiB sent as 100-byte pieces
    // makes 2,048 chunks, so the limit has to apply to their sum and not to a single chunk. The
    // case within the limit declares 2c, which is 44 bytes, the exact length of its JSON. Its 401
    // shows that chunked bodies are decoded and reach the password check, so the 413s are not a
    // refusal of chunking as such.
    const std::vector<Case> cases = {
        {"length over the limit",
         post + "Content-Length: 204800\r\n\r\n" + std::string(204800, 'x'), 413},
        {"chunks over the limit",
         post + "Transfer-Encoding: chunked\r\n\r\n" + chunked(2 * 1024 * 1024, 64 * 1024), 413},
        {"many small chunks over the limit",
         post + "Transfer-Encoding: chunked\r\n\r\n" + chunked(200 * 1024, 100), 413},
        {"chunks within the limit",
         post + "Transfer-Encoding: chunked\r\n\r\n" +
             "2c\r\n{\"email\":\"a@b.example\",\"password\":\"nothing\"}\r\n0\r\n\r\n",
         401},
        {"800 KB of headers", manyHeaders + "\r\n", 431},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = exchange(p, c.request);
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 200);
    }
    // The oversized requests must leave the service able to answer the next client.
    EXPECT_EQ(get(api("/health")).status, 200);
}

// ---------------------------------------------------------------- request log

TEST(RequestLog, KeepsOnlyShownHeadersWithinItsBounds)
{
    struct Case
    {
        const char *name;
        bool control;
        std::size_t entries;
        std::size_t bytes;
        std::size_t expectLogged; // at most
    };
    // Twenty requests are sent per case, and in the first two cases just one bound can bite: 5
    // entries with a roomy 1 MiB, then 4 KiB with room for 1,000 entries.
    const std::vector<Case> cases = {
        {"bounded in entries", true, 5, 1024 * 1024, 5},
        {"bounded in bytes", true, 1000, 4 * 1024, 4},
        {"off without --control", false, 1000, 1024 * 1024, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnService own([&](ServiceOptions &o) {
            o.control = c.control;
            o.requestLogEntries = c.entries;
            o.requestLogBytes = c.bytes;
        });
        auto client = own.client();
        // One header the log may show, one it has no use for and one that carries a credential.
        // The 4,000-byte User-Agent is also well over the 512 characters checked below, so it has
        // to be cut.
        httplib::Headers headers = {{"User-Agent", std::string(4000, 'u')},
                                    {"X-Filler", std::string(4000, 'f')},
                                    {"Cookie", "secret=1"}};
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(client.Get("/api/v1/health", headers));
        // Read before the log itself is fetched, so that the count covers just the twenty requests
        // above.
        EXPECT_LE(own.service().loggedRequests(), c.expectLogged);
        if (!c.control)
            continue;
        // Without this lower bound a log that dropped everything would also pass the check above.
        EXPECT_GT(own.service().loggedRequests(), 0u);
        const auto log = client.Get("/__control/requests");
        ASSERT_TRUE(log);
        const auto entries = json::parse(log->body);
        ASSERT_FALSE(entries.empty());
        const auto &shown = entries.back()["headers"];
        EXPECT_FALSE(shown.contains("X-Filler")) << "only the headers the log shows";
        EXPECT_FALSE(shown.contains("Cookie"));
        ASSERT_TRUE(shown.contains("User-Agent")) << shown.dump().substr(0, 200);
        EXPECT_LE(shown["User-Agent"].get<std::string>().size(), 512u) << "long values are cut";
    }
}

// ---------------------------------------------------------------- sign-in

Reply loginOn(httplib::Client &c, const std::string &email, const std::string &password)
{
    // The caller passes the client in, so a series of attempts goes to one service from one
    // address and adds up in the same counters.
    return toReply(c.Post("/api/v1/auth/login",
                          json{{"email", email}, {"password", password}}.dump(),
                          "application/json"));
}

// Each case starts its own service, so failures counted in one case cannot use up the allowance of
// the next. The wrong attempts must all still be answered 401; the limit shows first on the
// attempt that follows them.
TEST(SignIn, FailedPasswordChecksAreThrottled)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> wrongFor; // e-mails that fail, in order
        std::string then;                  // the e-mail that then signs in with its password
        int status;
    };
    const std::vector<Case> cases = {
        {"an account after its failures",
         {"demo@quillar.local", "demo@quillar.local", "demo@quillar.local"},
         "demo@quillar.local",
         429},
        {"an unknown account alike",
         {"x@y.example", "x@y.example", "X@y.example"},
         "x@y.example",
         429},
        {"another account is not held back",
         {"x@y.example", "x@y.example", "x@y.example"},
         "demo@quillar.local",
         200},
        {"an address after its failures",
         {"a@y.example", "b@y.example", "c@y.example", "d@y.example", "e@y.example"},
         "demo@quillar.local",
         429},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnService own([](ServiceOptions &o) {
            // Low limits keep the cases short, and the window of 600 seconds is long enough that
            // no failure expires while a case runs.
            o.failedLoginsPerAccount = 3;
            o.failedLoginsPerAddress = 5;
            o.failedLoginWindowSeconds = 600;
        });
        auto client = own.client();
        for (const auto &email : c.wrongFor)
            EXPECT_EQ(loginOn(client, email, "wrong password").status, 401);
        // For the unknown e-mail this must also be 429 and not 401, so that being throttled does
        // not tell whether the account exists.
        const auto r = loginOn(client, c.then, "quillar-demo");
        if (c.status == 200) {
            EXPECT_EQ(r.status, 200) << r.raw;
            EXPECT_TRUE(r.body.contains("token"));
            continue;
        }
        expectEnvelope(r, c.status);
        // A value that is empty or not a number parses as 0 and fails the first check. The wait
        // can't exceed the 600-second window, after which the failures no longer count.
        const int retry = std::atoi(header(r, "Retry-After").c_str());
        EXPECT_GT(retry, 0);
        EXPECT_LE(retry, 600);
    }
}

// Whether an e-mail has an account must not show in how long a wrong
// password takes: an unknown one is checked against a dummy hash.
TEST(SignIn, UnknownAccountsTakeAsLongAsKnownOnes)
{
    auto c = client();
    // Times five failed sign-ins for one e-mail and returns the middle value, index 2 after
    // sorting, so one or two slow outliers don't decide the result. Each attempt must come back as
    // 401: a throttled reply would skip the password check and spoil the timing.
    auto median = [&](const std::string &email) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(loginOn(c, email, "wrong password " + std::to_string(i)).status, 401);
            times.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        return times[2];
    };
    // Interleaved so that a busy machine weighs on both alike.
    const double unknown = median("nobody-" + std::to_string(::getpid()) + "@example.test");
    const double known = median("demo@quillar.local");
    // A factor of three either way leaves room for noise. If a known account takes 0.09 s, an
    // unknown one must take between 0.03 s and 0.27 s; skipping the hash for unknown accounts
    // would fall far below that.
    EXPECT_GT(unknown, known / 3) << "unknown " << unknown << " s, known " << known << " s";
    EXPECT_LT(unknown, known * 3) << "unknown " << unknown << " s, known " << known << " s";
}

// ---------------------------------------------------------------- images

TEST(ImageGeneration, IsBoundedAndMadeOnce)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> paths; // requested all at once
        bool someRefused;
    };
    // Twenty-four images, ids 2001 to 2024, each of which has to be made separately.
    std::vector<std::string> distinct;
    for (int id = 2001; id < 2025; ++id)
        distinct.push_back("/images/logo/channel-" + std::to_string(id) + ".png");
    // The second case sends eight requests for one image, more than the one slot and two queue
    // places could hold if each request took its own. That none is refused therefore shows that
    // requests for the same image share one generation.
    const std::vector<Case> cases = {
        {"many different images", distinct, true},
        {"one image asked for at once", std::vector<std::string>(8, "/images/poster/movie-2.jpg"),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnService own([](ServiceOptions &o) {
            // One image is made at a time and two may wait, so a burst of 24 different ones
            // overflows the queue.
            o.imageSlots = 1;
            o.imageQueueLimit = 2;
        });
        std::vector<std::future<Reply>> replies;
        // The launch policy matters: without std::launch::async a call may be put off until its
        // future is read, and the requests would then run one after another. The path is copied
        // because the loop moves on while the thread runs, and each thread has its own client, so
        // the requests go out on separate connections.
        for (const auto &path : c.paths)
            replies.push_back(std::async(std::launch::async, [&own, path] {
                auto client = own.client();
                return toReply(client.Get(path));
            }));
        // Identical images collapse into one element, so the size of the set is the number of
        // different images received.
        std::set<std::string> bodies;
        int refused = 0;
        for (auto &f : replies) {
            const auto r = f.get();
            if (r.status == 503) {
                ++refused;
                EXPECT_EQ(header(r, "Retry-After"), "1");
                expectEnvelope(r, 503);
            } else {
                EXPECT_EQ(r.status, 200) << r.raw.substr(0, 200);
                bodies.insert(r.raw);
            }
        }
        // How many are refused depends on timing, so the check asks just whether there were
        // refusals at all.
        EXPECT_EQ(refused > 0, c.someRefused) << refused << " refused";
        if (!c.someRefused) {
            EXPECT_EQ(bodies.size(), 1u) << "made once, every request gets the same image";
        }
        // Made images come from the cache, however busy generation is.
        std::size_t cached = 0;
        // A name with .tmp in it would be a file whose writing was never finished, left behind in
        // the cache folder.
        for (const auto &entry : fs::directory_iterator(own.dataDir() / "images")) {
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
            ++cached;
        }
        // Each image that was answered leaves one file and a refused one leaves none: with 20 of
        // the 24 refused, 4 files are expected. The eight requests for one image leave a single
        // file.
        EXPECT_EQ(cached, bodies.empty() ? 0u : (c.someRefused ? c.paths.size() - refused : 1u));
    }
}

// ---------------------------------------------------------------- connections

TEST(Connections, SlowAndIdleClientsCannotHoldTheService)
{
    struct Case
    {
        const char *name;
        int clients;
        bool trickle; // send a byte of a request now and then, else stay silent
    };
    // More connections than the service used to have workers for.
    const std::vector<Case> cases = {
        {"slow clients", 60, true},
        {"idle clients", 200, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both time-outs are 2 s, well under the 6 s that each connection is later given to be
        // closed. At one byte every 200 ms a slow client gets about ten bytes out in that time,
        // while its request has more than a thousand and no closing blank line, so it cannot
        // finish.
        OwnService own([](ServiceOptions &o) {
            o.requestTimeoutMs = 2000;
            o.idleTimeoutMs = 2000;
        });
        std::vector<int> fds;
        for (int i = 0; i < c.clients; ++i) {
            const int fd = connectTo(own.port());
            ASSERT_GE(fd, 0);
            fds.push_back(fd);
        }
        std::atomic<bool> done{false};
        // The thread is started for the idle case too, where its loop ends at once, so that the
        // join below fits both cases.
        std::thread trickler([&] {
            const std::string request = "GET /api/v1/health HTTP/1.1\r\n" + hostHeader(own.port()) +
                                        "X-Slow: " + std::string(1000, 's');
            for (std::size_t at = 0; c.trickle && !done && at < request.size(); ++at) {
                // The service closes these connections while bytes are still being sent.
                // MSG_NOSIGNAL turns that into an error result, which is ignored here; otherwise
                // SIGPIPE would end the whole test program.
                for (int fd : fds)
                    ::send(fd, request.data() + at, 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(200ms);
            }
        });
        // Others are still served while those connections are open.
        std::this_thread::sleep_for(300ms);
        httplib::Client probe("127.0.0.1", own.port());
        probe.set_read_timeout(3, 0);
        probe.set_connection_timeout(3, 0);
        for (int i = 0; i < 3; ++i) {
            const auto health = probe.Get("/api/v1/health");
            ASSERT_TRUE(health) << "health check " << i;
            EXPECT_EQ(health->status, 200);
        }
        // And the service closes them itself once their time is up.
        int closed = 0;
        for (int fd : fds) {
            // Whatever the service sent before closing is read first, such as a time-out reply.
            // Left unread, it would make the recv below return 1 and hide the close.
            readAll(fd, 6s);
            char byte;
            // A result of 0 means the other side has closed the connection. One that is still open
            // gives -1, since MSG_DONTWAIT doesn't wait for data.
            if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 0)
                ++closed;
        }
        // The trickler has to stop before the descriptors are closed: a closed number can be
        // reused by another connection, which would then receive stray bytes.
        done = true;
        trickler.join();
        for (int fd : fds)
            ::close(fd);
        EXPECT_EQ(closed, c.clients);
    }
}

TEST(Connections, OverTheCapAreRefusedAtOnce)
{
    OwnService own([](ServiceOptions &o) {
        o.maxConnections = 4;
        o.maxWorkers = 4;
        o.idleTimeoutMs = 5000;
    });
    std::vector<int> fds;
    fds.reserve(4);
    for (int i = 0; i < 4; ++i)
        fds.push_back(connectTo(own.port()));
    std::this_thread::sleep_for(200ms);
    const auto answer = exchange(
        own.port(), "GET /api/v1/health HTTP/1.1\r\n" + hostHeader(own.port()) + "\r\n", 3s);
    EXPECT_EQ(statusOf(answer), 503) << answer;
    EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos);
    for (int fd : fds)
        ::close(fd);
    // Once those leave, requests are served again.
    std::this_thread::sleep_for(300ms);
    auto c = own.client();
    const auto health = c.Get("/api/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

// ---------------------------------------------------------------- playback sessions

TEST(PlaybackSessions, AreCappedPerUserOldestFirst)
{
    OwnService own([](ServiceOptions &o) { o.sessionsPerUser = 3; });
    auto c = own.client();
    auto signIn = [&](const std::string &email) {
        const auto r = toReply(c.Post("/api/v1/auth/register",
                                      json{{"name", "Viewer"},
                                           {"email", email},
                                           {"password", "long enough"},
                                           {"country_code", "BD"}}
                                          .dump(),
                                      "application/json"));
        EXPECT_EQ(r.status, 201) << r.raw;
        return r.body.value("token", "");
    };
    auto create = [&](const std::string &token) {
        const auto r =
            toReply(c.Post("/api/v1/playback/sessions", auth(token),
                           R"({"content_type":"movie","content_id":3})", "application/json"));
        EXPECT_EQ(r.status, 201) << r.raw;
        return r.body.value("session_id", "");
    };
    auto poll = [&](const std::string &token, const std::string &id) {
        return toReply(c.Get("/api/v1/playback/sessions/" + id, auth(token))).status;
    };
    const auto quiet = signIn("quiet@example.test");
    const auto busy = signIn("busy@example.test");
    const auto quietSession = create(quiet);
    std::vector<std::string> busySessions;
    busySessions.reserve(8);
    for (int i = 0; i < 8; ++i)
        busySessions.push_back(create(busy));

    struct Case
    {
        std::string token;
        std::string id;
        int status;
    };
    const std::vector<Case> cases = {
        {quiet, quietSession, 200},                                 // another user's sessions stay
        {busy, busySessions[0], 404},                               // the oldest went first
        {busy, busySessions[4], 404}, {busy, busySessions[5], 200}, // the newest three remain
        {busy, busySessions[7], 200},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(poll(row.token, row.id), row.status);
    }
}

// ---------------------------------------------------------------- media

class MediaAccess : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once, before the first test of this class, and writes into the data folder of the
        // service that the tests share. Each stream is a temporary that closes at the end of its
        // statement, so the files are complete before a request can ask for them.
        const auto media = ServerEnvironment::dataDir / "media";
        fs::create_directories(media / "vod/long");
        fs::create_directories(media / "live");
        std::ofstream(media / "vod/long/progressive.mp4", std::ios::binary) << content();
        std::ofstream(media / "live/seg-000.ts", std::ios::binary) << "segment";
    }
    // The range cases depend on this length of 5,000 bytes: the last valid position is 4999.
    static std::string content() { return std::string(5000, 'm'); }
};

// Each path is asked for twice, by an account without a plan and by a member. The member's 200
// shows that the address exists, so the 403 can only come from the missing membership. The checks
// depend on the account registered here ending up without a plan.
TEST_F(MediaAccess, NeedsAMembershipAsPlaybackDoes)
{
    const auto r = post(api("/auth/register"), json{{"name", "No Plan"},
                                                    {"email", "noplan@example.test"},
                                                    {"password", "long enough"},
                                                    {"country_code", "nowhere"}}
                                                   .dump());
    ASSERT_EQ(r.status, 201) << r.raw;
    const std::string withoutPlan = r.body["token"];
    const auto member = demoToken();
    for (const char *path : {"/media/vod/long/progressive.mp4", "/media/live/2001/index.m3u8",
                             "/media/live/2001/seg-0.ts"}) {
        SCOPED_TRACE(path);
        expectEnvelope(get(path, withoutPlan), 403);
        EXPECT_EQ(get(path, member).status, 200);
    }
}

TEST_F(MediaAccess, RangesAreCheckedBeforeTheyAreServed)
{
    const auto token = demoToken();
    // Gives "bytes=0-0,0-1,0-2" and so on up to 0-699. The ranges all overlap, and served one by
    // one they would add up to 245,350 bytes from a file of 5,000.
    std::string many = "bytes=";
    for (int i = 0; i < 700; ++i)
        many += (i ? ",0-" : "0-") + std::to_string(i);
    struct Case
    {
        const char *name;
        std::vector<std::string> ranges; // one Range header each
        int status;
        std::size_t length; // of the body, when answered
    };
    // Both ends of a range count, so 100-199 is 100 bytes, and 4900- runs to 4999, also 100. A
    // range that ends past the file, 4990-5010, is refused and not shortened. The five small
    // ranges are in order and don't overlap, yet they get the same answer as the 700. The length
    // is not looked at for 416, where the error envelope is checked instead.
    const std::vector<Case> cases = {
        {"one range", {"bytes=100-199"}, 206, 100},
        {"a suffix", {"bytes=-100"}, 206, 100},
        {"open to the end", {"bytes=4900-"}, 206, 100},
        {"start past the end", {"bytes=99999999999-"}, 416, 0},
        {"end past the end", {"bytes=4990-5010"}, 416, 0},
        {"700 ranges", {many}, 416, 0},
        {"five ranges", {"bytes=0-1,2-3,4-5,6-7,8-9"}, 416, 0},
        {"two Range headers", {"bytes=0-1", "bytes=2-3"}, 416, 0},
        {"no range", {}, 200, 5000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The header map keeps several entries of one name, so the case with two ranges really
        // sends two Range lines.
        auto headers = auth(token);
        for (const auto &range : c.ranges)
            headers.emplace("Range", range);
        auto cl = client();
        const auto r = toReply(cl.Get("/media/vod/long/progressive.mp4", headers));
        EXPECT_EQ(r.status, c.status);
        if (c.status == 416)
            expectEnvelope(r, 416);
        else
            EXPECT_EQ(r.raw.size(), c.length);
    }
    // Replies that are not files are always whole.
    auto cl = client();
    const auto whole = cl.Get(api("/movies"), {{"Range", "bytes=0-9"}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    // Parsing without exceptions turns a body cut to ten bytes into a value that is not an object,
    // so the check fails with a message and does not throw.
    EXPECT_TRUE(json::parse(whole->body, nullptr, false).is_object());
}

// ---------------------------------------------------------------- where requests come from

TEST(Addressing, HostOriginAndControlBodiesAreChecked)
{
    const int p = port();
    const std::string own = "127.0.0.1:" + std::to_string(p);
    struct Case
    {
        const char *name;
        std::string method;
        std::string path;
        // A Host given here replaces the one the client would send itself, so the request still
        // reaches this service while naming another.
        httplib::Headers headers;
        std::string body;
        std::string contentType;
        int status;
    };
    // A complete registration that would be accepted from elsewhere, so its refusal must come from
    // the Origin. Its e-mail and password are tried again at the end of the test.
    const std::string account = R"({"name":"Page","email":"page@example.test",)"
                                R"("password":"long enough","country_code":"BD"})";
    // Three refusals are told apart: 421 for a Host that is not this service, 403 for a foreign
    // Origin and 415 for a control body that isn't declared as JSON. The port is part of the Host
    // check, so the right address with port + 1 is refused as well. The form is sent as
    // text/plain, which browsers let a page post to another site without asking first. "null" is
    // the Origin a sandboxed page sends.
    const std::vector<Case> cases = {
        {"own address", "GET", "/api/v1/health", {}, "", "", 200},
        {"localhost",
         "GET",
         "/api/v1/health",
         {{"Host", "localhost:" + std::to_string(p)}},
         "",
         "",
         200},
        {"a foreign host", "GET", "/api/v1/movies", {{"Host", "attacker.example"}}, "", "", 421},
        {"a foreign host on our port",
         "GET",
         "/api/v1/movies",
         {{"Host", "attacker.example:" + std::to_string(p)}},
         "",
         "",
         421},
        {"another port",
         "GET",
         "/api/v1/health",
         {{"Host", "127.0.0.1:" + std::to_string(p + 1)}},
         "",
         "",
         421},
        {"a web page's form",
         "POST",
         "/api/v1/auth/register",
         {{"Origin", "http://attacker.example"}},
         account,
         "text/plain",
         403},
        {"a sandboxed page", "GET", "/api/v1/movies", {{"Origin", "null"}}, "", "", 403},
        {"our own origin", "GET", "/api/v1/health", {{"Origin", "http://" + own}}, "", "", 200},
        {"control without JSON",
         "POST",
         "/__control/faults",
         {},
         R"({"path":"/api/v1/movies","status":500})",
         "text/plain",
         415},
        {"control with JSON",
         "POST",
         "/__control/config",
         {},
         R"({"poll_steps":3})",
         "application/json",
         200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto cl = client();
        const auto r =
            toReply(c.method == "GET" ? cl.Get(c.path, c.headers)
                                      : cl.Post(c.path, c.headers, c.body, c.contentType.c_str()));
        if (c.status == 200)
            EXPECT_EQ(r.status, 200) << r.raw;
        else
            expectEnvelope(r, c.status);
    }
    // None of the refused requests had an effect.
    EXPECT_EQ(get("/__control/faults").body["faults"].size(), 0u);
    // These are the credentials from the refused form. A 401 shows that no account was created,
    // where a check made after the registration would have left one behind.
    expectEnvelope(
        post(api("/auth/login"), R"({"email":"page@example.test","password":"long enough"})"), 401);
    // No request without a Host at all.
    EXPECT_EQ(statusOf(exchange(p, "GET /api/v1/health HTTP/1.0\r\n\r\n")), 421);
}

TEST(Addressing, ImageAddressesUseTheServicesOwnOrigin)
{
    const std::string origin = "http://127.0.0.1:" + std::to_string(port());
    for (const std::string &host :
         {"127.0.0.1:" + std::to_string(port()), "localhost:" + std::to_string(port())}) {
        SCOPED_TRACE(host);
        auto cl = client();
        const auto r = toReply(cl.Get(api("/movies/1"), {{"Host", host}}));
        ASSERT_EQ(r.status, 200);
        // rfind with position 0 looks at the start of the string and nowhere else, so a result of
        // 0 means that the address begins with this origin.
        EXPECT_EQ(r.body["data"]["poster_url"].get<std::string>().rfind(origin + "/images/", 0), 0u)
            << r.body["data"]["poster_url"];
    }
}

} // namespace
} // namespace quillar::server::test
