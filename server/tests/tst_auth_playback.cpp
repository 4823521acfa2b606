// Accounts, tokens, My List and playback negotiation.
#include "ServerFixture.h"

#include <atomic>
#include <regex>

namespace quillar::server::test {
namespace {

std::string uniqueEmail()
{
    static std::atomic<int> n{0};
    return "viewer" + std::to_string(++n) + "@example.test";
}

// Returns the reply without checking its status, so the same helper serves the 201 and the 409
// cases. The default country earns the demo membership; MembershipIsRequired passes an invalid one
// to get an account without it.
Reply registerUser(const std::string &email, const std::string &country = "BD")
{
    return post(api("/auth/register"), json{{"name", "Test Viewer"},
                                            {"email", email},
                                            {"password", "long enough"},
                                            {"country_code", country}}
                                           .dump());
}

TEST(Auth, RegisterSignsInWithADemoMembership)
{
    const auto email = uniqueEmail();
    const auto r = registerUser(email);
    ASSERT_EQ(r.status, 201) << r.raw;
    const std::string token = r.body["token"];
    // regex_match compares the whole string, so a longer token or an upper-case digit fails as
    // well. 64 hex digits of 4 bits each make the 256 bits.
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << "256 random bits in hex";
    const auto &user = r.body["user"];
    EXPECT_EQ(user["email"], email);
    EXPECT_EQ(user["name"], "Test Viewer");
    EXPECT_TRUE(user["role"].is_string());
    EXPECT_EQ(user["membership"]["plan"], "demo");

    // The token from registration has to work at once, with no login in between.
    const auto me = get(api("/auth/me"), token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["user"]["email"], email);

    // Same address a second time: the conflict is 409, not the 422 used for malformed input.
    expectEnvelope(registerUser(email), 409);
}

TEST(Auth, RegisterValidatesItsInput)
{
    // In order: an empty name, a malformed email, a short password, no name or country_code, and a
    // name of the wrong JSON type with no country_code. Each body gets a fresh email so that a 409
    // for a taken address can't hide the 422.
    const std::vector<json> bodies = {
        {{"name", ""},
         {"email", uniqueEmail()},
         {"password", "long enough"},
         {"country_code", "BD"}},
        {{"name", "A"},
         {"email", "not-an-email"},
         {"password", "long enough"},
         {"country_code", "BD"}},
        {{"name", "A"}, {"email", uniqueEmail()}, {"password", "short"}, {"country_code", "BD"}},
        {{"email", uniqueEmail()}, {"password", "long enough"}},
        {{"name", 5}, {"email", uniqueEmail()}, {"password", "long enough"}},
    };
    for (const auto &body : bodies) {
        SCOPED_TRACE(body.dump());
        expectEnvelope(post(api("/auth/register"), body.dump()), 422);
    }
}

TEST(Auth, LoginMeAndLogoutRevokesTheToken)
{
    // A wrong password and an unknown address both answer 401, so the status does not tell a
    // client which addresses have accounts.
    expectEnvelope(
        post(api("/auth/login"), R"({"email":"demo@quillar.local","password":"wrong password"})"),
        401);
    expectEnvelope(
        post(api("/auth/login"), R"({"email":"nobody@quillar.local","password":"quillar-demo"})"),
        401);

    // Two logins of the same user. The second token is the control: it shows that logout ends just
    // the session whose token was sent. If both tokens were equal, the checks after logout would
    // contradict each other, hence the ASSERT.
    const auto token = demoToken();
    const auto other = demoToken();
    ASSERT_NE(token, other);
    ASSERT_EQ(get(api("/auth/me"), token).status, 200);
    EXPECT_EQ(post(api("/auth/logout"), "{}", token).status, 200);
    expectEnvelope(get(api("/auth/me"), token), 401);
    EXPECT_EQ(get(api("/auth/me"), other).status, 200) << "other sessions stay signed in";

    // The run of 64 letters 'a' has the length and alphabet of a real token, so a format check
    // would let it through; it has to be refused because it was not issued.
    for (const auto &bad : std::vector<std::string>{"", "0000", std::string(64, 'a'), "x y z"}) {
        SCOPED_TRACE(bad);
        expectEnvelope(get(api("/auth/me"), bad), 401);
    }
}

TEST(MyList, NeedsASignedInUserAndKnownTitles)
{
    const std::string body = R"({"content_type":"movie","content_id":5})";
    expectEnvelope(post(api("/my-list"), body), 401);
    const auto token = demoToken();
    EXPECT_EQ(post(api("/my-list"), body, token).status, 201);
    EXPECT_EQ(post(api("/my-list"), body, token).status, 201) << "adding twice still succeeds";
    EXPECT_EQ(post(api("/my-list"), R"({"content_type":"tv","content_id":501})", token).status,
              201);
    const auto list = get(api("/my-list"), token);
    ASSERT_EQ(list.status, 200);
    // The checks ask whether a title is present, not how often. Entries that were on the list
    // before this test do no harm, and a set merges repeated ones.
    std::set<std::pair<std::string, int>> entries;
    for (const auto &item : list.body["data"])
        entries.insert({item["content_type"].get<std::string>(), item["id"].get<int>()});
    EXPECT_TRUE(entries.count({"movie", 5}));
    EXPECT_TRUE(entries.count({"tv", 501}));

    // A well-formed request for an unknown title is 404. An unknown content type, or an id sent as
    // a string instead of a number, is 422.
    expectEnvelope(post(api("/my-list"), R"({"content_type":"movie","content_id":999999})", token),
                   404);
    expectEnvelope(post(api("/my-list"), R"({"content_type":"song","content_id":5})", token), 422);
    expectEnvelope(post(api("/my-list"), R"({"content_type":"movie","content_id":"5"})", token),
                   422);
}

// Only type and id vary between callers. The type is passed on unchecked so that
// RefusesWhatCannotBePlayed can send one the server rejects.
std::string sessionBody(const std::string &type, std::int64_t id)
{
    return json{{"content_type", type},
                {"content_id", id},
                {"quality", "1080p"},
                {"client_mode", "native"},
                {"direct_play_supported", true}}
        .dump();
}

TEST(Playback, ProgressRisesOverTheConfiguredPollsThenReady)
{
    const auto token = demoToken();
    // With 0 steps the reply to the POST must already be ready and the loop body never runs. With
    // 2, the POST and the first poll say preparing and the second poll says ready.
    for (int steps : {0, 2}) {
        SCOPED_TRACE(steps);
        ASSERT_EQ(post("/__control/config", json{{"poll_steps", steps}}.dump()).status, 200);
        auto reply = post(api("/playback/sessions"), sessionBody("movie", 3), token);
        ASSERT_EQ(reply.status, 201) << reply.raw;
        const std::string id = reply.body["session_id"];
        // Starting below zero lets the first progress value be 0 and still pass the
        // strictly-greater check.
        double last = -1;
        int polls = 0;
        while (reply.body["status"] != "ready") {
            EXPECT_EQ(reply.body["status"], "preparing");
            EXPECT_TRUE(reply.body["playback_url"].is_null());
            EXPECT_GT(reply.body["progress"].get<double>(), last);
            last = reply.body["progress"];
            // Also bounds the loop: with 2 steps, a third pass makes polls 3 and ends the test
            // instead of polling forever.
            ASSERT_LE(++polls, steps) << "ready after the configured polls";
            reply = get(api("/playback/sessions/" + id), token);
            ASSERT_EQ(reply.status, 200);
        }
        EXPECT_EQ(polls, steps);
        const std::string url = reply.body["playback_url"];
        // The whole string must match, so the URL is a bare server path without host or query
        // string.
        EXPECT_TRUE(std::regex_match(url, std::regex("/media/vod/[a-z]+/[a-z_]+\\.(m3u8|mp4|mkv)")))
            << url;
        ASSERT_EQ(reply.body["subtitles"].size(), 2u);
        for (const auto &s : reply.body["subtitles"]) {
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(s["url"].get<std::string>().rfind("/media/", 0), 0u);
            EXPECT_TRUE(s["label"].is_string());
            EXPECT_TRUE(s["language"].is_string());
        }
    }
    // The setting lives in the server and outlasts this test, so it must not stay at the last loop
    // value.
    post("/__control/config", R"({"poll_steps":3})");
}

TEST(Playback, RefusesWhatCannotBePlayed)
{
    const auto token = demoToken();
    // An episode with sources and one without, from the catalogue itself.
    std::int64_t playable = 0, unplayable = 0;
    const auto first = get(api("/tv/501"));
    const auto allZero = get(api("/tv/503"));
    // A season's episodes can be null, so an empty array stands in for it. The conditional selects
    // which variable is assigned, and the last episode of each kind wins.
    for (const auto &season : first.body["data"]["season_list"])
        for (const auto &e : season["episodes"].is_array() ? season["episodes"] : json::array())
            (e["source_count"].get<int>() > 0 ? playable : unplayable) =
                e["id"].get<std::int64_t>();
    // An episode without sources found here replaces the one from series 501; playable comes from
    // 501 alone.
    for (const auto &season : allZero.body["data"]["season_list"])
        for (const auto &e : season["episodes"].is_array() ? season["episodes"] : json::array())
            if (e["source_count"] == 0)
                unplayable = e["id"];
    // Zero means none was found. Stopping here keeps the cases below from passing merely because
    // id 0 is unknown.
    ASSERT_NE(playable, 0);
    ASSERT_NE(unplayable, 0);
    EXPECT_EQ(post(api("/playback/sessions"), sessionBody("episode", playable), token).status, 201);

    struct Case
    {
        std::string body;
        std::string token;
        int status;
    };
    // A known episode without sources gets the same 404 as an unknown id. Valid JSON with an
    // unsupported type is 422, while text that does not parse is 400.
    const std::vector<Case> cases = {
        {sessionBody("movie", 3), "", 401},
        {sessionBody("episode", unplayable), token, 404},
        {sessionBody("movie", 999999), token, 404},
        {sessionBody("episode", 999999), token, 404},
        {sessionBody("live", 3), token, 422},
        {"{not json", token, 400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        expectEnvelope(post(api("/playback/sessions"), c.body, c.token), c.status);
    }
    expectEnvelope(get(api("/playback/sessions/doesnotexist"), token), 404);
}

TEST(Playback, MembershipIsRequired)
{
    // An invalid country code registers without the demo membership.
    const auto r = registerUser(uniqueEmail(), "Bangladesh");
    ASSERT_EQ(r.status, 201);
    EXPECT_TRUE(r.body["user"]["membership"].is_null());
    const std::string token = r.body["token"];
    // Both requests are sent while the list is built, before the first check. The token is valid,
    // so the refusal is 403 and not 401.
    for (const auto &reply :
         {post(api("/playback/sessions"), sessionBody("movie", 3), token),
          post(api("/live-tv/2001/playback"), R"({"stream_index":0})", token)}) {
        expectEnvelope(reply, 403);
        EXPECT_EQ(reply.body["error"]["message"], "An active membership is required for playback.");
    }
}

TEST(Playback, LiveChannelsAnswerWithAPath)
{
    const auto token = demoToken();
    const auto r = post(api("/live-tv/2001/playback"), R"({"stream_index":0})", token);
    ASSERT_EQ(r.status, 200) << r.raw;
    // The answer is a path from the server root, so the client has to add the host itself.
    EXPECT_EQ(r.body["playback_url"], "/media/live/2001/index.m3u8");
    expectEnvelope(post(api("/live-tv/2001/playback"), R"({"stream_index":0})"), 401);
    expectEnvelope(post(api("/live-tv/99/playback"), R"({"stream_index":0})", token), 404);
}

} // namespace
} // namespace quillar::server::test
