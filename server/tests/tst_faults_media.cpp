// Bad input, the fault switches, the request log, media and images.
#include "ServerFixture.h"

#include <chrono>
#include <fstream>
#include <regex>

namespace quillar::server::test {
namespace {

namespace fs = std::filesystem;

// Faults and the request log live in the server, which all tests share. Both are cleared before
// each test, and a fatal failure there skips the test body. Faults are cleared afterwards as well,
// so that one left unused does not hit a later suite.
class Faults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(del("/__control/faults").status, 200);
        ASSERT_EQ(del("/__control/requests").status, 200);
    }
    void TearDown() override { del("/__control/faults"); }

    // The ASSERT returns from addFault only, so the test goes on even if the fault was refused.
    static void addFault(const json &fault)
    {
        ASSERT_EQ(post("/__control/faults", fault.dump()).status, 201);
    }
};

TEST(BadInput, MalformedAndHugeBodiesGetTheEnvelope)
{
    struct Case
    {
        std::string path;
        std::string body;
        int status;
    };
    // A valid JSON array is 400 like broken JSON, since the body has to be an object. The fourth
    // body is 200 * 1024 = 204800 bytes and is refused for its size with 413.
    const std::vector<Case> cases = {
        {"/auth/login", "{\"email\":", 400},
        {"/auth/register", "[1,2,3]", 400},
        {"/auth/login", "\xff\xfe", 400},
        {"/auth/login", std::string(200 * 1024, 'x'), 413},
        {"/my-list", "{]", 401}, // the token is checked first
    };
    for (const auto &c : cases) {
        // Only the first 20 characters are traced, which keeps the huge body out of the output.
        SCOPED_TRACE(c.path + " " + c.body.substr(0, 20));
        expectEnvelope(post(api(c.path), c.body), c.status);
    }
    EXPECT_EQ(get(api("/health")).status, 200) << "the service is still up";
}

TEST_F(Faults, ForcedStatusAndBody)
{
    struct Case
    {
        json fault;
        int status;
        std::string contentType;
        std::string body;
    };
    // The content type follows the look of the body: markup gives text/html, and text starting
    // with a brace gives application/json even when it is cut off. An empty contentType here means
    // it is not checked. A fault without a body answers with an empty one.
    const std::vector<Case> cases = {
        {{{"path", "/api/v1/movies"},
          {"status", 502},
          {"body", "<html><body>Bad gateway</body></html>"}},
         502,
         "text/html",
         "<html><body>Bad gateway</body></html>"},
        {{{"path", "/api/v1/movies"}, {"status", 200}, {"body", "{\"data\": [1, 2"}},
         200,
         "application/json",
         "{\"data\": [1, 2"},
        {{{"path", "/api/v1/movies"}, {"status", 200}, {"body", R"({"data":[{"id":"7"}]})"}},
         200,
         "application/json",
         R"({"data":[{"id":"7"}]})"},
        {{{"path", "/api/v1/movies"}, {"status", 500}}, 500, "", ""},
        {{{"path", "/api/v1/movies"}, {"status", 204}}, 204, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault.dump());
        // All cases use the same path, so the previous fault has to go first or two would match.
        del("/__control/faults");
        addFault(c.fault);
        const auto r = get(api("/movies"));
        EXPECT_EQ(r.status, c.status);
        // Compares the raw text, since a forced body may not be valid JSON and must arrive
        // unchanged.
        EXPECT_EQ(r.raw, c.body);
        if (!c.contentType.empty()) {
            EXPECT_NE(header(r, "Content-Type").find(c.contentType), std::string::npos);
        }
    }
    // Other paths and methods are untouched.
    EXPECT_EQ(get(api("/tv")).status, 200);
}

TEST_F(Faults, TimesMethodAndPrefix)
{
    // The star makes the path a prefix that covers /tv and /tv/archive. The first GET uses one of
    // the two times, the POST matches nothing and uses none, the second GET uses the last, and the
    // third is served normally.
    addFault({{"path", "/api/v1/tv*"}, {"method", "GET"}, {"status", 503}, {"times", 2}});
    EXPECT_EQ(get(api("/tv/archive")).status, 503);
    EXPECT_EQ(post(api("/tv"), "{}").status, 404) << "POST does not match the GET fault";
    EXPECT_EQ(get(api("/tv")).status, 503);
    EXPECT_EQ(get(api("/tv")).status, 200) << "used up after two requests";
}

TEST_F(Faults, LatencyDelaysTheAnswer)
{
    addFault({{"path", "/api/v1/tv/filters"}, {"latency_ms", 150}});
    // The steady clock is unaffected by changes to the system time. Only a lower bound is checked,
    // because an upper one would depend on how busy the machine is.
    const auto start = std::chrono::steady_clock::now();
    const auto r = get(api("/tv/filters"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 200) << "latency alone still answers normally";
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
}

TEST_F(Faults, DropClosesTheConnectionWithoutAnAnswer)
{
    addFault({{"path", "/api/v1/movies"}, {"drop", true}, {"times", 1}});
    auto c = client();
    // Uses the client directly, because its result is false when no response came at all.
    const auto result = c.Get(api("/movies"));
    EXPECT_FALSE(result) << "no HTTP answer";
    EXPECT_EQ(get(api("/movies")).status, 200);
}

TEST_F(Faults, StallAfterBytesCutsTheBody)
{
    addFault({{"path", "/api/v1/tv"}, {"stall_after_bytes", 10}, {"stall_ms", 50}, {"times", 1}});
    auto c = client();
    std::string received;
    // The receiver collects the bytes as they arrive, since a failed result carries no response to
    // read them from. Exactly 10 must get through before the cut.
    const auto result = c.Get(api("/tv"), [&](const char *data, std::size_t n) {
        received.append(data, n);
        return true;
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(received.size(), 10u);
}

TEST_F(Faults, ForcedStatusOnARequestWithABodyEndsTheConnection)
{
    // The fault answers before the body is read: on a kept-alive connection that body would be
    // read as the next request. Two requests sent back to back get the fault's answer alone.
    addFault({{"path", "/api/v1/auth/login"},
              {"method", "POST"},
              {"status", 500},
              {"body", "{}"},
              {"times", 1}});
    // The password is wrong on purpose: once the fault is used up, the real login handler answers
    // 401, which cannot be confused with the forced 500.
    const std::string body = R"({"email":"demo@quillar.local","password":"wrong"})";
    const std::string request =
        "POST /api/v1/auth/login HTTP/1.1\r\n" + hostHeader(port()) +
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    // Both requests go out in one piece over a raw connection, so the second is already waiting
    // when the first is answered.
    const std::string answer = exchange(port(), request + request, std::chrono::seconds(5));
    EXPECT_EQ(statusOf(answer), 500);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    // The search starts at position 1 to skip the first status line; another one would mean the
    // second request was answered too.
    EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos) << answer;
    EXPECT_EQ(post(api("/auth/login"), body).status, 401) << "the next connection is served";
}

TEST_F(Faults, RequestLogNeverHoldsTheToken)
{
    const auto token = demoToken();
    // demoToken makes requests of its own, so the log is cleared after it. The three GETs that
    // follow are then entries 0 to 2.
    del("/__control/requests");
    get(api("/auth/me"), token);
    get(api("/auth/me"), "f00d");
    get(api("/movies?per_page=60&q=abc"));
    const auto log = get("/__control/requests");
    ASSERT_EQ(log.status, 200);
    ASSERT_EQ(log.body.size(), 3u) << log.raw;
    // Searches the whole text of the log, so the token would be found in any field.
    EXPECT_EQ(log.raw.find(token), std::string::npos);
    EXPECT_EQ(log.body[0]["path"], "/api/v1/auth/me");
    EXPECT_EQ(log.body[0]["has_authorization"], true);
    EXPECT_EQ(log.body[0]["authorization_valid"], true);
    // An unknown token still counts as an authorization header; only its validity is false.
    EXPECT_EQ(log.body[1]["has_authorization"], true);
    EXPECT_EQ(log.body[1]["authorization_valid"], false);
    EXPECT_EQ(log.body[2]["method"], "GET");
    EXPECT_EQ(log.body[2]["query"], "per_page=60&q=abc");
    EXPECT_EQ(log.body[2]["has_authorization"], false);
}

TEST_F(Faults, ControlRejectsInvalidFaults)
{
    // In order: broken JSON, a fault without a path, a status sent as a string, and a drop that is
    // a number instead of a boolean. Either error status is accepted.
    for (const std::string body : {"{", R"({"latency_ms":5})", R"({"path":"/x","status":"500"})",
                                   R"({"path":"/x","drop":1})"}) {
        SCOPED_TRACE(body);
        const auto r = post("/__control/faults", body);
        EXPECT_TRUE(r.status == 400 || r.status == 422) << r.status;
    }
}

// Small stand-in files where the real generated media would be.
class Media : public Faults
{
protected:
    static void SetUpTestSuite()
    {
        const auto media = ServerEnvironment::dataDir / "media";
        fs::create_directories(media / "vod/long/subtitles");
        fs::create_directories(media / "live");
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before any request. Binary mode keeps the bytes the same on every platform.
        std::ofstream(media / "vod/long/progressive.mp4", std::ios::binary) << content();
        std::ofstream(media / "vod/long/subtitles/en.vtt")
            << "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nHello\n";
        for (int i = 0; i < 3; ++i)
            std::ofstream(media / "live" / ("seg-00" + std::to_string(i) + ".ts"), std::ios::binary)
                << "segment" << i;
    }
    // 5000 bytes that repeat a to z. Tests call it again to work out the slice they expect. Byte
    // 100 is 'w', since 100 % 26 = 22, so a range that starts a few bytes off shows up as
    // different text.
    static std::string content()
    {
        std::string s;
        for (int i = 0; i < 5000; ++i)
            s += static_cast<char>('a' + i % 26);
        return s;
    }
};

TEST_F(Media, NeedsAValidToken)
{
    const auto token = demoToken();
    // No file is named after segment 5. It is served from the loop of three, where 5 % 3 = 2 gives
    // seg-002.ts.
    for (const char *path : {"/media/vod/long/progressive.mp4", "/media/vod/long/subtitles/en.vtt",
                             "/media/live/2001/index.m3u8", "/media/live/2001/seg-5.ts"}) {
        SCOPED_TRACE(path);
        expectEnvelope(get(path), 401);
        expectEnvelope(get(path, "0123"), 401);
        EXPECT_EQ(get(path, token).status, 200);
    }
    expectEnvelope(get("/media/vod/long/missing.mp4", token), 404);
    // A path with ".." segments answers 404 even with a valid token, just like a file that does
    // not exist.
    expectEnvelope(get("/media/vod/long/../../quillar.sqlite3", token), 404);
}

TEST_F(Media, RangesAndStalls)
{
    const auto token = demoToken();
    auto c = client();
    auto headers = auth(token);
    // Both ends of an HTTP byte range are included, so 100-199 is 100 bytes and matches
    // substr(100, 100).
    headers.emplace("Range", "bytes=100-199");
    const auto partial = c.Get("/media/vod/long/progressive.mp4", headers);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->status, 206);
    EXPECT_EQ(partial->body, content().substr(100, 100));
    EXPECT_EQ(partial->get_header_value("Content-Type"), "video/mp4");

    // Added only after the range request, which would otherwise have used up its single time. The
    // transfer must then fail with exactly the first 1000 bytes delivered, unaltered.
    addFault({{"path", "/media/vod/long/progressive.mp4"},
              {"stall_after_bytes", 1000},
              {"stall_ms", 50},
              {"times", 1}});
    std::string received;
    const auto stalled =
        c.Get("/media/vod/long/progressive.mp4", auth(token), [&](const char *d, std::size_t n) {
            received.append(d, n);
            return true;
        });
    EXPECT_FALSE(stalled);
    EXPECT_EQ(received, content().substr(0, 1000));
}

TEST_F(Media, LivePlaylistSlidesOverLoopingSegments)
{
    const auto token = demoToken();
    const auto r = get("/media/live/2001/index.m3u8", token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.raw.rfind("#EXTM3U\n", 0), 0u);
    EXPECT_NE(r.raw.find("#EXT-X-MEDIA-SEQUENCE:"), std::string::npos);
    EXPECT_EQ(r.raw.find("#EXT-X-ENDLIST"), std::string::npos) << "a live playlist never ends";
    // The match holds iterators into r.raw, so r must stay alive and unchanged while m is read.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.raw, m, std::regex(R"(#EXT-X-MEDIA-SEQUENCE:(\d+))")));
    const auto first = std::stoll(m[1]);
    ASSERT_TRUE(std::regex_search(r.raw, m, std::regex(R"(seg-(\d+)\.ts)")));
    // The first segment listed must carry the playlist's sequence number, since players number the
    // segments from there.
    EXPECT_EQ(std::stoll(m[1]), first);
    // Any sequence number maps onto the loop of three segments.
    const auto segment = get("/media/live/2001/seg-" + std::to_string(first) + ".ts", token);
    // If the sequence starts at 7, seg-7.ts maps to 7 % 3 = 1 and its content is "segment1".
    EXPECT_EQ(segment.raw, "segment" + std::to_string(first % 3));
    expectEnvelope(get("/media/live/999/index.m3u8", token), 404);
}

TEST(Images, ArePublicGeneratedAndCached)
{
    struct Case
    {
        std::string path;
        std::string type;
        std::string magic;
    };
    // The magic strings are the leading bytes of each format, so the check covers the real content
    // and not just the header. Both images are fetched without a token.
    const std::vector<Case> cases = {
        {"/images/poster/movie-1.jpg", "image/jpeg", "\xFF\xD8"},
        {"/images/logo/channel-2001.png", "image/png", "\x89PNG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = get(c.path);
        ASSERT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(header(r, "Content-Type"), c.type);
        EXPECT_EQ(r.raw.substr(0, c.magic.size()), c.magic);
        // A second request must return identical bytes.
        EXPECT_EQ(get(c.path).raw, r.raw) << "served from the cache";
    }
    // The same poster under another extension is not found, so the suffix is part of the address
    // and not a choice of format.
    expectEnvelope(get("/images/poster/movie-1.png"), 404);
}

} // namespace
} // namespace quillar::server::test
