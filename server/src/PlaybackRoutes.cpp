// Playback sessions: a title or an episode is negotiated over a few polls
// until the session names its media; live channels answer at once.
#include "Http.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace quillar::server {

using nlohmann::json;

namespace {

// One negotiation by one user. The number of steps is fixed when the session is created, so a
// later change of the configured value affects only new sessions; polls counts the status requests
// answered since.
struct PlaybackSession
{
    std::string id;
    std::int64_t userId = 0;
    std::string contentType;
    std::int64_t contentId = 0;
    int steps = 0;
    int polls = 0;
    std::string asset;        // vod asset directory
    std::string file;         // file inside it
    std::uint64_t serial = 0; // creation order
};

// Which sample media a title plays, by its id.
std::pair<std::string, std::string> assetFor(const std::string &type, std::int64_t id)
{
    // The last digit of a movie's id picks its media: id 14 plays the short playlist, 27 the long
    // progressive MP4, 38 the short MKV, and 20 falls to the long playlist.
    if (type == "movie") {
        switch (id % 10) {
        case 4:
            return {"short", "master.m3u8"};
        case 7:
            return {"long", "progressive.mp4"};
        case 8:
            return {"short", "progressive.mkv"};
        default:
            return {"long", "master.m3u8"};
        }
    }
    // Any type other than movie lands here. One id in four gets the short asset: 7 % 4 is 3, so
    // episode 7 is short, while 8, 9 and 10 are long.
    return id % 4 == 3 ? std::pair<std::string, std::string>{"short", "master.m3u8"}
                       : std::pair<std::string, std::string>{"long", "master.m3u8"};
}

class PlaybackSessions
{
public:
    explicit PlaybackSessions(ServiceContext &ctx) : m_ctx(ctx) {}

    // Checks the caller, then the body, then the catalogue, and stores a session only when all
    // three pass. The first reply counts no poll, so it is ready at once only when zero steps are
    // configured and no media is awaited.
    void create(const httplib::Request &req, httplib::Response &res)
    {
        const auto user = m_ctx.requireMember(req, res);
        if (!user)
            return;
        const auto body = bodyObject(req, res);
        if (!body)
            return;
        const auto type = textField(*body, "content_type");
        if ((type != "movie" && type != "episode") || !body->contains("content_id") ||
            !(*body)["content_id"].is_number_integer())
            return sendError(
                res, 422, "validation_failed",
                "\"content_type\" must be movie or episode and \"content_id\" an integer.");
        const auto id = (*body)["content_id"].get<std::int64_t>();
        {
            // This block ends the database lock before the session mutex is taken, so the two are
            // not held together here.
            auto &db = *m_ctx.db;
            auto guard = db.lock();
            if (type == "movie") {
                if (!db.scalar("SELECT id FROM movies WHERE id = ?", {id}))
                    return notFound(res, "Movie not found.");
            } else {
                const auto sources =
                    db.scalar("SELECT source_count FROM episodes WHERE id = ?", {id});
                if (!sources)
                    return notFound(res, "Episode not found.");
                // An episode can be in the catalogue without a source; it gets its own message
                // rather than a session that could not play.
                if (*sources <= 0)
                    return notFound(res, "No playable source is available for this episode.");
            }
        }
        PlaybackSession s;
        s.id = randomHex(12);
        s.userId = user->id;
        s.contentType = type;
        s.contentId = id;
        s.steps = std::max(0, m_ctx.pollSteps.load());
        std::tie(s.asset, s.file) = assetFor(type, id);
        // Held until the reply is built, because store() returns a reference into the session map,
        // and another request could evict that session meanwhile.
        std::lock_guard lock(m_mutex);
        sendJson(res, 201, reply(store(std::move(s))));
    }

    void poll(const httplib::Request &req, httplib::Response &res)
    {
        const auto user = m_ctx.requireUser(req, res);
        if (!user)
            return;
        std::lock_guard lock(m_mutex);
        const auto it = m_sessions.find(req.matches[1]);
        // Another user's session gets the same answer as an unknown id, so a caller cannot learn
        // that it exists.
        if (it == m_sessions.end() || it->second.userId != user->id)
            return notFound(res, "Playback session not found.");
        // Counted before the reply is built: with two steps, creation reports 33, the first poll
        // 66, and the second poll is ready if the media is.
        ++it->second.polls;
        sendJson(res, 200, reply(it->second));
    }

private:
    // Keeps a new session. A user's sessions are capped, the oldest of that
    // user's going first; a cap on all of them drops the oldest anywhere.
    const PlaybackSession &store(PlaybackSession s)
    {
        // The entry is looked up again on each pass because forget() erases a user's emptied list,
        // which would leave the old iterator dangling. Eviction runs before the insert: with a cap
        // of 3 and 3 sessions held, one goes and the new one makes 3 again.
        for (auto mine = m_byUser.find(s.userId);
             mine != m_byUser.end() && mine->second.size() >= m_ctx.options.sessionsPerUser;
             mine = m_byUser.find(s.userId))
            forget(mine->second.front());
        // The emptiness test ends the loop even with a total cap of 0; the new session is then
        // still stored.
        while (!m_byAge.empty() && m_sessions.size() >= m_ctx.options.sessionsTotal)
            forget(m_byAge.begin()->second);
        // Serials only rise, so the first entry of the age map is the oldest session.
        s.serial = ++m_serial;
        // Copied out first, as the session is moved from in the last statement.
        const auto id = s.id;
        m_byAge.emplace(s.serial, id);
        m_byUser[s.userId].push_back(id);
        return m_sessions[id] = std::move(s);
    }

    // Takes the id by value: callers pass references into the lists it edits.
    void forget(std::string id) // NOLINT(performance-unnecessary-value-param)
    {
        // Removes the session from both indexes and the main map together; store() relies on the
        // three agreeing. The caller must hold the mutex.
        const auto it = m_sessions.find(id);
        if (it == m_sessions.end())
            return;
        m_byAge.erase(it->second.serial);
        auto &mine = m_byUser[it->second.userId];
        // The id has to be in this list, since erasing the end position is undefined; store() adds
        // it to the list along with the session.
        mine.erase(std::find(mine.begin(), mine.end(), id));
        if (mine.empty())
            m_byUser.erase(it->second.userId);
        // Goes last, because the steps above still read the serial and user id through this
        // iterator.
        m_sessions.erase(it);
    }

    json reply(const PlaybackSession &s) const
    {
        // With media switched off in the options nothing is waited for; otherwise a session stays
        // in preparation until the files exist, however often it is polled.
        const bool mediaWaiting = m_ctx.options.media && !m_ctx.mediaGenerated;
        const bool ready = s.polls >= s.steps && !mediaWaiting;
        json j = {
            {"session_id", s.id}, {"content_type", s.contentType}, {"content_id", s.contentId}};
        if (ready) {
            const std::string base = "/media/vod/" + s.asset;
            j["status"] = "ready";
            j["progress"] = 100;
            j["playback_url"] = base + "/" + s.file;
            j["subtitles"] = json::array(
                {{{"url", base + "/subtitles/en.vtt"}, {"label", "English"}, {"language", "en"}},
                 {{"url", base + "/subtitles/es.vtt"}, {"label", "Español"}, {"language", "es"}}});
        } else {
            // Polls keep counting while the media is awaited, so they are capped at the step
            // count. The progress is held at 95 for the same reason: 2 of 2 steps would give 100 *
            // 3 / 3 = 100 before the session is ready.
            const int step = std::min(s.polls, s.steps);
            j["status"] = "preparing";
            j["progress"] = s.steps == 0 ? 95 : std::min(95, (100 * (step + 1)) / (s.steps + 1));
            j["playback_url"] = nullptr;
            j["subtitles"] = json::array();
        }
        return j;
    }

    ServiceContext &m_ctx;
    // Guards the three containers and the serial below, which must change together.
    std::mutex m_mutex;
    std::map<std::string, PlaybackSession> m_sessions;
    std::map<std::uint64_t, std::string> m_byAge;             // by creation
    std::map<std::int64_t, std::deque<std::string>> m_byUser; // oldest first
    std::uint64_t m_serial = 0;
};

} // namespace

void addPlaybackRoutes(httplib::Server &s, ServiceContext &ctx)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    // The routes share the session store; it lives as long as they do.
    auto sessions = std::make_shared<PlaybackSessions>(ctx);

    s.Post("/api/v1/playback/sessions",
           [sessions](Req req, Res res) { sessions->create(req, res); });
    s.Get(R"(/api/v1/playback/sessions/([A-Za-z0-9_-]{1,64}))",
          [sessions](Req req, Res res) { sessions->poll(req, res); });
    // Live playback keeps no session and needs no polling: the reply names the channel's playlist
    // directly. The body must still be a JSON object, though no field of it is read.
    s.Post(R"(/api/v1/live-tv/(\d{1,15})/playback)", [&ctx](Req req, Res res) {
        if (!ctx.requireMember(req, res))
            return;
        if (!bodyObject(req, res))
            return;
        const auto id = parseInt(req.matches[1]).value_or(-1);
        if (!ctx.channelExists(id))
            return notFound(res, "Channel not found.");
        sendJson(res, 200,
                 {{"playback_url", "/media/live/" + std::to_string(id) + "/index.m3u8"},
                  {"channel_id", id},
                  {"stream_index", 0},
                  {"status", "ready"}});
    });
}

} // namespace quillar::server
