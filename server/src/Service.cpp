#include "Service.h"

#include "Catalogue.h"
#include "Database.h"
#include "Faults.h"
#include "Process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <map>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <set>
#include <sodium.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quillar::server {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char *kJson = "application/json; charset=utf-8";
constexpr const char *kFaultHeader = "X-Quillar-Fault";
constexpr int kDefaultPerPage = 30;
constexpr int kMaxPerPage = 100;

// The fault, if any, that stalls the response being written on this thread.
struct Stall
{
    std::int64_t afterBytes = 0;
    int ms = 0;
};
thread_local std::optional<Stall> t_stall;

// ---------------------------------------------------------------- replies

void sendJson(httplib::Response &res, int status, const json &body)
{
    res.status = status;
    res.set_content(body.dump(), kJson);
}

void sendError(httplib::Response &res, int status, const std::string &code,
               const std::string &message)
{
    sendJson(res, status, {{"error", {{"message", message}, {"code", code}}}});
}

void notFound(httplib::Response &res,
              const std::string &what = "The requested resource was not found.")
{
    sendError(res, 404, "not_found", what);
}

// Parses the request body as a JSON object; answers 400 and returns nothing
// when it is not one. An empty body counts as an empty object.
std::optional<json> bodyObject(const httplib::Request &req, httplib::Response &res)
{
    if (req.body.empty())
        return json::object();
    json parsed = json::parse(req.body, nullptr, false);
    if (parsed.is_discarded()) {
        sendError(res, 400, "invalid_json", "The request body is not valid JSON.");
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        sendError(res, 400, "invalid_json", "The request body must be a JSON object.");
        return std::nullopt;
    }
    return parsed;
}

std::optional<std::int64_t> parseInt(const std::string &text)
{
    std::int64_t value = 0;
    const auto *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::int64_t intParam(const httplib::Request &req, const char *name, std::int64_t fallback)
{
    if (!req.has_param(name))
        return fallback;
    return parseInt(req.get_param_value(name)).value_or(fallback);
}

std::string textParam(const httplib::Request &req, const char *name)
{
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// A LIKE pattern that matches `text` anywhere, with LIKE's own wildcards
// taken literally (the statement says ESCAPE '\').
std::string containsPattern(const std::string &text)
{
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

std::string toHex(const unsigned char *data, std::size_t size)
{
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.resize(size * 2);
    return hex;
}

// Tokens are stored only as their BLAKE2b hash.
std::string tokenHash(const std::string &token)
{
    unsigned char hash[32];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(token.data()),
                       token.size(), nullptr, 0);
    return toHex(hash, sizeof hash);
}

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return toHex(buffer.data(), buffer.size());
}

std::string bearerToken(const httplib::Request &req)
{
    const auto header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return trimmed(header.substr(prefix.size()));
}

// The origin images are addressed with: the host the request came to, so a
// client reaching the service under another loopback name gets working URLs.
std::string originOf(const httplib::Request &req, int port)
{
    std::string host = req.get_header_value("Host");
    const bool safe =
        !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == ':' ||
                   c == '-' || c == '[' || c == ']';
        });
    if (!safe)
        host = "127.0.0.1:" + std::to_string(port);
    return "http://" + host;
}

std::string contentTypeFor(const fs::path &path)
{
    static const std::map<std::string, std::string> types = {
        {".m3u8", "application/vnd.apple.mpegurl"},
        {".m4s", "video/iso.segment"},
        {".mp4", "video/mp4"},
        {".mkv", "video/x-matroska"},
        {".ts", "video/mp2t"},
        {".vtt", "text/vtt; charset=utf-8"},
        {".jpg", "image/jpeg"},
        {".png", "image/png"}};
    const auto it = types.find(path.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

// Closes the connection a request arrived on, without answering: the socket
// whose local and remote ports are those of the request is shut down. The
// server closes the descriptor itself afterwards.
void dropConnection(const httplib::Request &req)
{
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return;
    while (const dirent *entry = readdir(dir)) {
        const auto fd = parseInt(entry->d_name);
        if (!fd || *fd <= 2)
            continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLen = sizeof local;
        socklen_t peerLen = sizeof peer;
        const int sock = static_cast<int>(*fd);
        if (getsockname(sock, reinterpret_cast<sockaddr *>(&local), &localLen) != 0 ||
            getpeername(sock, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0)
            continue;
        auto portOf = [](const sockaddr_storage &a) -> int {
            if (a.ss_family == AF_INET)
                return ntohs(reinterpret_cast<const sockaddr_in *>(&a)->sin_port);
            if (a.ss_family == AF_INET6)
                return ntohs(reinterpret_cast<const sockaddr_in6 *>(&a)->sin6_port);
            return -1;
        };
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
            shutdown(sock, SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

// Text for ImageMagick's caption: no file references or escapes.
std::string captionText(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '@' || c == '\\' || c == '%')
            continue;
        out += c;
    }
    return out.empty() ? std::string("Quillar") : out;
}

std::string colourFor(std::uint64_t seed, double lightness)
{
    // A hue from the seed, a fixed saturation, converted from HSL to RGB.
    const double h = static_cast<double>(seed % 360);
    const double s = 0.65;
    const double c = (1 - std::fabs(2 * lightness - 1)) * s;
    const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1));
    const double m = lightness - c / 2;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c;
        g = x;
    } else if (h < 120) {
        r = x;
        g = c;
    } else if (h < 180) {
        g = c;
        b = x;
    } else if (h < 240) {
        g = x;
        b = c;
    } else if (h < 300) {
        r = x;
        b = c;
    } else {
        r = c;
        b = x;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>((r + m) * 255),
                  static_cast<int>((g + m) * 255), static_cast<int>((b + m) * 255));
    return hex;
}

struct User
{
    std::int64_t id = 0;
    std::string name;
    std::string email;
    std::string role;
    std::string countryCode;
    std::string membershipPlan;
    std::string membershipSince;
    std::string createdAt;

    json toJson() const
    {
        json j = {{"id", id},
                  {"name", name},
                  {"email", email},
                  {"role", role},
                  {"created_at", createdAt}};
        j["country_code"] = countryCode.empty() ? json(nullptr) : json(countryCode);
        if (membershipPlan.empty())
            j["membership"] = nullptr;
        else
            j["membership"] = {{"plan", membershipPlan},
                               {"status", "active"},
                               {"since", membershipSince},
                               {"name", "Quillar Demo"}};
        return j;
    }
};

struct PlaybackSession
{
    std::string id;
    std::int64_t userId = 0;
    std::string contentType;
    std::int64_t contentId = 0;
    int steps = 0;
    int polls = 0;
    std::string asset; // vod asset directory
    std::string file;  // file inside it
};

} // namespace

// ====================================================================== Impl

struct Service::Impl
{
    ServiceOptions options;
    httplib::Server server;
    std::unique_ptr<Database> db;
    FaultTable faults;
    RequestLog requestLog;
    std::atomic<int> pollSteps;
    std::atomic<bool> stopping{false};
    std::atomic<bool> mediaGenerated{false};
    int boundPort = -1;
    std::thread listener;
    std::thread mediaThread;
    std::atomic<pid_t> mediaPid{-1};
    std::mutex sessionsMutex;
    std::map<std::string, PlaybackSession> sessions;
    std::counting_semaphore<2> imageSlots{2};
    std::atomic<unsigned> imageSerial{0};

    explicit Impl(ServiceOptions o) : options(std::move(o)), pollSteps(options.pollSteps) {}

    fs::path mediaDir() const { return options.dataDir / "media"; }

    bool mediaPresent() const
    {
        const auto m = mediaDir();
        return fs::exists(m / "vod/long/.complete") && fs::exists(m / "vod/short/.complete") &&
               fs::exists(m / "live/.complete");
    }

    bool sleepFor(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stopping && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
        return !stopping;
    }

    // ------------------------------------------------------------ users

    std::optional<User> userFromRow(Statement &st)
    {
        User u;
        u.id = st.integer(0);
        u.name = st.text(1);
        u.email = st.text(2);
        u.role = st.text(3);
        u.countryCode = st.text(4);
        u.membershipPlan = st.text(5);
        u.membershipSince = st.text(6);
        u.createdAt = st.text(7);
        return u;
    }

    static constexpr const char *kUserColumns =
        "u.id, u.name, u.email, u.role, u.country_code, u.membership_plan, u.membership_since, "
        "u.created_at";

    std::optional<User> userForToken(const std::string &token)
    {
        if (token.empty() || token.size() > 200)
            return std::nullopt;
        auto guard = db->lock();
        auto st =
            db->prepare(std::string("SELECT ") + kUserColumns +
                        " FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?");
        st.bind(1, tokenHash(token));
        if (!st.step())
            return std::nullopt;
        return userFromRow(st);
    }

    std::optional<User> userById(std::int64_t id)
    {
        auto guard = db->lock();
        auto st =
            db->prepare(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.id = ?");
        st.bind(1, id);
        if (!st.step())
            return std::nullopt;
        return userFromRow(st);
    }

    // Answers 401 and returns nothing unless the request carries a valid token.
    std::optional<User> requireUser(const httplib::Request &req, httplib::Response &res)
    {
        auto user = userForToken(bearerToken(req));
        if (!user)
            sendError(res, 401, "unauthenticated", "Please sign in to continue.");
        return user;
    }

    std::optional<User> requireMember(const httplib::Request &req, httplib::Response &res)
    {
        auto user = requireUser(req, res);
        if (user && user->membershipPlan.empty() && user->role != "admin") {
            sendError(res, 403, "membership_required",
                      "An active membership is required for playback.");
            return std::nullopt;
        }
        return user;
    }

    std::string issueToken(std::int64_t userId)
    {
        const std::string token = randomHex(32);
        auto guard = db->lock();
        auto st = db->prepare("INSERT INTO tokens(token_hash, user_id) VALUES(?, ?)");
        st.bind(1, tokenHash(token)).bind(2, userId);
        st.run();
        return token;
    }

    static std::string hashPassword(const std::string &password)
    {
        char hash[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str_alg(
                hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
            throw std::runtime_error("out of memory while hashing a password");
        return hash;
    }

    std::int64_t createUser(const std::string &name, const std::string &email,
                            const std::string &password, const std::string &country, bool member,
                            const std::string &role = "user")
    {
        const std::string hash = hashPassword(password);
        auto guard = db->lock();
        auto st = db->prepare(
            "INSERT INTO users(name, email, password_hash, role, country_code, membership_plan, "
            "membership_since) VALUES(?, ?, ?, ?, ?, ?, CASE WHEN ? THEN "
            "strftime('%Y-%m-%dT%H:%M:%SZ','now') END)");
        st.bind(1, name).bind(2, email).bind(3, hash).bind(4, role);
        st.bind(5, country.empty() ? SqlValue(nullptr) : SqlValue(country));
        st.bind(6, member ? SqlValue(std::string("demo")) : SqlValue(nullptr));
        st.bind(7, std::int64_t{member ? 1 : 0});
        st.run();
        return db->lastInsertId();
    }

    void seedDemoUser()
    {
        if (db->scalar("SELECT COUNT(*) FROM users WHERE email = ?",
                       {std::string("demo@quillar.local")})
                .value_or(0) > 0)
            return;
        createUser("Demo Viewer", "demo@quillar.local", "quillar-demo", "BD", true);
    }

    // ------------------------------------------------------------ catalogue JSON

    std::string imageUrl(const std::string &origin, const std::string &path) const
    {
        return path.empty() ? std::string() : origin + "/images/" + path;
    }

    // Columns: id, title, year, genre, overview, rating, poster, backdrop
    json movieItem(Statement &st, const std::string &origin) const
    {
        json j = {{"id", st.integer(0)},
                  {"title", st.text(1)},
                  {"year", st.integer(2)},
                  {"genre", st.text(3)},
                  {"overview", st.text(4)},
                  {"rating", st.real(5)},
                  {"poster_url", imageUrl(origin, st.text(6))},
                  {"media_type", "movie"}};
        j["backdrop_url"] = st.isNull(7) ? json(nullptr) : json(imageUrl(origin, st.text(7)));
        return j;
    }

    // Columns: id, name, year, genre, overview, rating, poster, backdrop, status
    json seriesItem(Statement &st, const std::string &origin) const
    {
        json j = {{"id", st.integer(0)},
                  {"name", st.text(1)},
                  {"year", st.integer(2)},
                  {"genre", st.text(3)},
                  {"overview", st.text(4)},
                  {"rating", st.real(5)},
                  {"poster_url", imageUrl(origin, st.text(6))},
                  {"status", st.text(8)},
                  {"media_type", "tv"}};
        j["backdrop_url"] = st.isNull(7) ? json(nullptr) : json(imageUrl(origin, st.text(7)));
        return j;
    }

    // Columns: id, name, logo, country_code, country_name, quality, category name, category id
    json channelItem(Statement &st, const std::string &origin) const
    {
        json j = {{"id", st.integer(0)},
                  {"name", st.text(1)},
                  {"logo_url", imageUrl(origin, st.text(2))},
                  {"country_code", st.text(3)},
                  {"country_name", st.text(4)},
                  {"primary_category", st.text(6)},
                  {"category_id", st.integer(7)}};
        if (!st.isNull(5))
            j["quality"] = st.text(5);
        return j;
    }

    struct ListQuery
    {
        std::string select; // columns and FROM, without WHERE
        std::string from;   // FROM clause for the count
        std::vector<std::string> where;
        std::vector<SqlValue> params;
        std::string order;

        // "q": the text anywhere in `column` or the overview.
        void search(const httplib::Request &req, const std::string &column)
        {
            if (const auto text = trimmed(textParam(req, "q")); !text.empty()) {
                where.emplace_back("(" + column +
                                   " LIKE ? ESCAPE '\\' OR overview LIKE ? ESCAPE '\\')");
                params.emplace_back(containsPattern(text));
                params.emplace_back(containsPattern(text));
            }
        }
        // "year": an exact year; anything that is not a number matches nothing.
        void year(const httplib::Request &req)
        {
            if (const auto value = textParam(req, "year"); !value.empty()) {
                where.emplace_back("year = ?");
                params.emplace_back(parseInt(value).value_or(-1));
            }
        }
        // "genre": one of the genres joined by a middle dot in the genre column.
        void genre(const httplib::Request &req)
        {
            if (const auto value = textParam(req, "genre"); !value.empty()) {
                where.emplace_back("instr(' \xC2\xB7 ' || genre || ' \xC2\xB7 ', ' \xC2\xB7 ' || ? "
                                   "|| ' \xC2\xB7 ') > 0");
                params.emplace_back(value);
            }
        }
    };

    // Runs a paged list and answers {"data", "page", "per_page", "total_pages", "total"}.
    template<typename ItemFn>
    void sendPage(const httplib::Request &req, httplib::Response &res, const ListQuery &q,
                  ItemFn item, int defaultPerPage = kDefaultPerPage)
    {
        const auto perPage =
            std::clamp<std::int64_t>(intParam(req, "per_page", defaultPerPage), 1, kMaxPerPage);
        const auto page = std::clamp<std::int64_t>(intParam(req, "page", 1), 1, 1000000);
        std::string where;
        for (std::size_t i = 0; i < q.where.size(); ++i)
            where += (i == 0 ? " WHERE " : " AND ") + q.where[i];

        auto guard = db->lock();
        auto count = db->prepare("SELECT COUNT(*) " + q.from + where);
        count.bindAll(q.params);
        count.step();
        const std::int64_t total = count.integer(0);

        auto st = db->prepare(q.select + " " + q.from + where + " ORDER BY " + q.order +
                              " LIMIT ? OFFSET ?");
        auto params = q.params;
        params.emplace_back(perPage);
        params.emplace_back((page - 1) * perPage);
        st.bindAll(params);
        json data = json::array();
        while (st.step())
            data.push_back(item(st));
        const std::int64_t totalPages = std::max<std::int64_t>(1, (total + perPage - 1) / perPage);
        sendJson(res, 200,
                 {{"data", data},
                  {"page", page},
                  {"per_page", perPage},
                  {"total_pages", totalPages},
                  {"total", total}});
    }

    static std::string movieOrder(const std::string &sort)
    {
        if (sort == "recent")
            return "added DESC, id";
        if (sort == "rating")
            return "rating DESC, id";
        if (sort == "year")
            return "year DESC, id";
        if (sort == "title")
            return "title COLLATE NOCASE ASC, id";
        return "popularity DESC, id";
    }

    void listMovies(const httplib::Request &req, httplib::Response &res, bool archive)
    {
        ListQuery q;
        q.select = "SELECT id, title, year, genre, overview, rating, poster, backdrop";
        q.from = "FROM movies";
        q.search(req, "title");
        if (archive) {
            q.year(req);
            q.genre(req);
        }
        q.order = movieOrder(archive ? textParam(req, "sort") : "popular");
        const auto origin = originOf(req, boundPort);
        sendPage(req, res, q, [&](Statement &st) { return movieItem(st, origin); });
    }

    void listSeries(const httplib::Request &req, httplib::Response &res, bool archive)
    {
        ListQuery q;
        q.select = "SELECT id, name, year, genre, overview, rating, poster, backdrop, status";
        q.from = "FROM series";
        q.search(req, "name");
        if (archive) {
            q.year(req);
            if (const auto status = textParam(req, "status"); !status.empty()) {
                q.where.emplace_back("status = ?");
                q.params.emplace_back(status);
            }
            q.genre(req);
        }
        std::string order = movieOrder(archive ? textParam(req, "sort") : "popular");
        if (order.rfind("title", 0) == 0)
            order = "name COLLATE NOCASE ASC, id";
        q.order = order;
        const auto origin = originOf(req, boundPort);
        // The whole series list fits one default page.
        sendPage(
            req, res, q, [&](Statement &st) { return seriesItem(st, origin); },
            archive ? kDefaultPerPage : kMaxPerPage);
    }

    void listChannels(const httplib::Request &req, httplib::Response &res)
    {
        ListQuery q;
        q.select = "SELECT c.id, c.name, c.logo, c.country_code, k.name, c.quality, g.name, g.id";
        q.from = "FROM channels c JOIN countries k ON k.code = c.country_code JOIN categories g ON "
                 "g.id = c.category_id";
        if (const auto text = trimmed(textParam(req, "q")); !text.empty()) {
            q.where.emplace_back("c.name LIKE ? ESCAPE '\\'");
            q.params.emplace_back(containsPattern(text));
        }
        if (const auto country = textParam(req, "country"); !country.empty()) {
            q.where.emplace_back("c.country_code = upper(?)");
            q.params.emplace_back(country);
        }
        if (const auto category = textParam(req, "category"); !category.empty()) {
            q.where.emplace_back("c.category_id = ?");
            q.params.emplace_back(parseInt(category).value_or(-1));
        }
        q.order = "c.id";
        const auto origin = originOf(req, boundPort);
        sendPage(req, res, q, [&](Statement &st) { return channelItem(st, origin); });
    }

    json peopleOf(const std::string &mediaType, std::int64_t id, const std::string &origin)
    {
        auto st = db->prepare(
            "SELECT p.id, p.name, p.profile, tp.role, tp.character FROM title_people tp "
            "JOIN people p ON p.id = tp.person_id WHERE tp.media_type = ? AND tp.title_id = ? "
            "ORDER BY tp.ord");
        st.bind(1, mediaType).bind(2, id);
        json people = json::array();
        while (st.step()) {
            json p = {{"id", st.integer(0)},
                      {"name", st.text(1)},
                      {"profile_url", imageUrl(origin, st.text(2))},
                      {"role", st.text(3)}};
            if (!st.isNull(4))
                p["character"] = st.text(4);
            people.push_back(p);
        }
        return people;
    }

    void movieDetail(const httplib::Request &req, httplib::Response &res, std::int64_t id)
    {
        const auto origin = originOf(req, boundPort);
        auto guard = db->lock();
        auto st = db->prepare("SELECT id, title, year, genre, overview, rating, poster, backdrop, "
                              "runtime FROM movies WHERE id = ?");
        st.bind(1, id);
        if (!st.step())
            return notFound(res, "Movie not found.");
        json data = movieItem(st, origin);
        data["runtime"] = st.integer(8);
        data["people"] = peopleOf("movie", id, origin);
        sendJson(res, 200, {{"data", data}});
    }

    void seriesDetail(const httplib::Request &req, httplib::Response &res, std::int64_t id)
    {
        const auto origin = originOf(req, boundPort);
        auto guard = db->lock();
        auto st = db->prepare(
            "SELECT id, name, year, genre, overview, rating, poster, backdrop, status FROM series "
            "WHERE id = ?");
        st.bind(1, id);
        if (!st.step())
            return notFound(res, "Series not found.");
        json data = seriesItem(st, origin);
        data["people"] = peopleOf("tv", id, origin);
        json seasons = json::array();
        auto ss = db->prepare("SELECT id, number, name, episodes_null FROM seasons WHERE series_id "
                              "= ? ORDER BY number");
        ss.bind(1, id);
        while (ss.step()) {
            json season = {
                {"id", ss.integer(0)}, {"season_number", ss.integer(1)}, {"name", ss.text(2)}};
            if (ss.integer(3) != 0) {
                season["episodes"] = nullptr;
            } else {
                json episodes = json::array();
                auto es = db->prepare(
                    "SELECT id, number, title, overview, still, source_count FROM episodes "
                    "WHERE season_id = ? ORDER BY number");
                es.bind(1, ss.integer(0));
                while (es.step())
                    episodes.push_back({{"id", es.integer(0)},
                                        {"episode_number", es.integer(1)},
                                        {"season_number", ss.integer(1)},
                                        {"title", es.text(2)},
                                        {"overview", es.text(3)},
                                        {"still_url", imageUrl(origin, es.text(4))},
                                        {"source_count", es.integer(5)}});
                season["episode_count"] = episodes.size();
                season["episodes"] = episodes;
            }
            seasons.push_back(season);
        }
        data["number_of_seasons"] = seasons.size();
        data["season_list"] = seasons;
        sendJson(res, 200, {{"data", data}});
    }

    void personDetail(const httplib::Request &req, httplib::Response &res, std::int64_t id)
    {
        const auto origin = originOf(req, boundPort);
        auto guard = db->lock();
        auto st =
            db->prepare("SELECT id, name, known_for, biography, profile FROM people WHERE id = ?");
        st.bind(1, id);
        if (!st.step())
            return notFound(res, "Person not found.");
        json data = {{"id", st.integer(0)},
                     {"name", st.text(1)},
                     {"known_for", st.text(2)},
                     {"biography", st.text(3)},
                     {"profile_url", imageUrl(origin, st.text(4))}};
        json credits = json::array();
        // Titles of the catalogue carry the id under which they can be opened.
        auto local = db->prepare(
            "SELECT tp.media_type, tp.title_id, COALESCE(m.title, s.name), COALESCE(m.year, "
            "s.year), "
            "COALESCE(m.rating, s.rating), COALESCE(m.poster, s.poster), tp.role, tp.character "
            "FROM title_people tp LEFT JOIN movies m ON tp.media_type = 'movie' AND m.id = "
            "tp.title_id "
            "LEFT JOIN series s ON tp.media_type = 'tv' AND s.id = tp.title_id "
            "WHERE tp.person_id = ? ORDER BY 4 DESC, tp.title_id");
        local.bind(1, id);
        while (local.step()) {
            json c = {
                {"local_id", local.integer(1)}, {"media_type", local.text(0)},
                {"title", local.text(2)},       {"year", local.integer(3)},
                {"rating", local.real(4)},      {"poster_url", imageUrl(origin, local.text(5))},
                {"role", local.text(6)}};
            if (!local.isNull(7))
                c["character"] = local.text(7);
            credits.push_back(c);
        }
        // Work outside the catalogue: no local id, sometimes no poster.
        auto external = db->prepare("SELECT title, year, rating, media_type, poster FROM "
                                    "external_credits WHERE person_id = ? ORDER BY ord");
        external.bind(1, id);
        while (external.step()) {
            json c = {{"title", external.text(0)},
                      {"year", external.integer(1)},
                      {"rating", external.real(2)},
                      {"media_type", external.text(3)}};
            if (!external.text(4).empty())
                c["poster_url"] = imageUrl(origin, external.text(4));
            credits.push_back(c);
        }
        data["credits"] = credits;
        sendJson(res, 200, {{"data", data}});
    }

    json distinctYears(const char *table)
    {
        json years = json::array();
        auto st =
            db->prepare(std::string("SELECT DISTINCT year FROM ") + table + " ORDER BY year DESC");
        while (st.step())
            years.push_back(st.integer(0));
        return years;
    }

    json distinctGenres(const char *table)
    {
        std::set<std::string> genres;
        auto st =
            db->prepare(std::string("SELECT DISTINCT genre FROM ") + table + " WHERE genre <> ''");
        while (st.step()) {
            std::string g = st.text(0);
            const std::string sep = " \xC2\xB7 ";
            std::size_t start = 0;
            for (;;) {
                const auto pos = g.find(sep, start);
                genres.insert(
                    g.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
                if (pos == std::string::npos)
                    break;
                start = pos + sep.size();
            }
        }
        return json(std::vector<std::string>(genres.begin(), genres.end()));
    }

    // ------------------------------------------------------------ playback

    static std::pair<std::string, std::string> assetFor(const std::string &type, std::int64_t id)
    {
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
        return id % 4 == 3 ? std::pair<std::string, std::string>{"short", "master.m3u8"}
                           : std::pair<std::string, std::string>{"long", "master.m3u8"};
    }

    json sessionReply(PlaybackSession &s)
    {
        const bool mediaWaiting = options.media && !mediaGenerated;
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
            const int step = std::min(s.polls, s.steps);
            j["status"] = "preparing";
            j["progress"] = s.steps == 0 ? 95 : std::min(95, (100 * (step + 1)) / (s.steps + 1));
            j["playback_url"] = nullptr;
            j["subtitles"] = json::array();
        }
        return j;
    }

    void createSession(const httplib::Request &req, httplib::Response &res)
    {
        const auto user = requireMember(req, res);
        if (!user)
            return;
        const auto body = bodyObject(req, res);
        if (!body)
            return;
        const auto type = body->value("content_type", json()).is_string()
                              ? (*body)["content_type"].get<std::string>()
                              : "";
        if ((type != "movie" && type != "episode") || !body->contains("content_id") ||
            !(*body)["content_id"].is_number_integer())
            return sendError(
                res, 422, "validation_failed",
                "\"content_type\" must be movie or episode and \"content_id\" an integer.");
        const auto id = (*body)["content_id"].get<std::int64_t>();
        {
            auto guard = db->lock();
            if (type == "movie") {
                if (!db->scalar("SELECT id FROM movies WHERE id = ?", {id}))
                    return notFound(res, "Movie not found.");
            } else {
                const auto sources =
                    db->scalar("SELECT source_count FROM episodes WHERE id = ?", {id});
                if (!sources)
                    return notFound(res, "Episode not found.");
                if (*sources <= 0)
                    return notFound(res, "No playable source is available for this episode.");
            }
        }
        PlaybackSession s;
        s.id = randomHex(12);
        s.userId = user->id;
        s.contentType = type;
        s.contentId = id;
        s.steps = std::max(0, pollSteps.load());
        std::tie(s.asset, s.file) = assetFor(type, id);
        std::lock_guard lock(sessionsMutex);
        if (sessions.size() > 10000)
            sessions.clear();
        auto &stored = sessions[s.id] = s;
        sendJson(res, 201, sessionReply(stored));
    }

    void pollSession(const httplib::Request &req, httplib::Response &res)
    {
        const auto user = requireUser(req, res);
        if (!user)
            return;
        std::lock_guard lock(sessionsMutex);
        const auto it = sessions.find(req.matches[1]);
        if (it == sessions.end() || it->second.userId != user->id)
            return notFound(res, "Playback session not found.");
        ++it->second.polls;
        sendJson(res, 200, sessionReply(it->second));
    }

    // ------------------------------------------------------------ media

    // Serves a file with Range support; a stall fault cuts it short.
    void serveFile(const httplib::Request &, httplib::Response &res, const fs::path &path)
    {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec || !fs::is_regular_file(path))
            return notFound(res, "Media not found.");
        const auto stall = t_stall;
        res.set_header("Accept-Ranges", "bytes");
        res.set_content_provider(
            size, contentTypeFor(path),
            [this, path, stall, sent = std::int64_t{0}](std::size_t offset, std::size_t length,
                                                        httplib::DataSink &sink) mutable {
                std::ifstream in(path, std::ios::binary);
                in.seekg(static_cast<std::streamoff>(offset));
                std::vector<char> buffer(std::min<std::size_t>(length, 64 * 1024));
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                auto got = static_cast<std::int64_t>(in.gcount());
                if (got <= 0)
                    return false;
                if (stall && sent + got > stall->afterBytes) {
                    const auto allowed = std::max<std::int64_t>(0, stall->afterBytes - sent);
                    if (allowed > 0)
                        sink.write(buffer.data(), static_cast<std::size_t>(allowed));
                    sleepFor(stall->ms);
                    return false; // close the connection mid-body
                }
                sent += got;
                return sink.write(buffer.data(), static_cast<std::size_t>(got));
            });
    }

    bool requireMediaToken(const httplib::Request &req, httplib::Response &res)
    {
        if (userForToken(bearerToken(req)))
            return true;
        sendError(res, 401, "unauthenticated", "Please sign in to continue.");
        return false;
    }

    int liveSegmentCount()
    {
        int count = 0;
        while (fs::exists(mediaDir() / "live" / segmentName(count)))
            ++count;
        return count;
    }

    static std::string segmentName(int n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "seg-%03d.ts", n);
        return name;
    }

    bool channelExists(std::int64_t id)
    {
        auto guard = db->lock();
        return db->scalar("SELECT id FROM channels WHERE id = ?", {id}).has_value();
    }

    // A sliding window over an endless sequence of segments that loops the
    // pre-made ones; the sequence number follows the wall clock, so every
    // viewer of a channel sees the same moving window.
    void livePlaylist(httplib::Response &res)
    {
        const int segments = liveSegmentCount();
        if (segments == 0)
            return sendError(res, 503, "media_unavailable", "Live media is still being prepared.");
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        const std::int64_t current = seconds / options.liveSegmentSeconds;
        const std::int64_t first = std::max<std::int64_t>(0, current - options.liveWindow + 1);
        // Each wrap of the loop is a discontinuity; count the ones already
        // slid out of the window.
        const std::int64_t discontinuities = first == 0 ? 0 : (first - 1) / segments;
        std::string m3u8 = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                           std::to_string(options.liveSegmentSeconds) +
                           "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) +
                           "\n#EXT-X-DISCONTINUITY-SEQUENCE:" + std::to_string(discontinuities) +
                           "\n";
        for (std::int64_t seq = first; seq <= current; ++seq) {
            if (seq > first && seq % segments == 0)
                m3u8 += "#EXT-X-DISCONTINUITY\n";
            m3u8 += "#EXTINF:" + std::to_string(options.liveSegmentSeconds) + ".000,\nseg-" +
                    std::to_string(seq) + ".ts\n";
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_content(m3u8, "application/vnd.apple.mpegurl");
    }

    // ------------------------------------------------------------ images

    struct ImageSpec
    {
        int width;
        int height;
    };

    std::optional<std::string> imageLabel(const std::string &entity, std::int64_t id)
    {
        static const std::map<std::string, std::string> queries = {
            {"movie", "SELECT title FROM movies WHERE id = ?"},
            {"tv", "SELECT name FROM series WHERE id = ?"},
            {"episode", "SELECT title FROM episodes WHERE id = ?"},
            {"person", "SELECT name FROM people WHERE id = ?"},
            {"channel", "SELECT name FROM channels WHERE id = ?"}};
        const auto it = queries.find(entity);
        if (it == queries.end())
            return std::nullopt;
        auto guard = db->lock();
        auto st = db->prepare(it->second);
        st.bind(1, id);
        if (!st.step())
            return std::nullopt;
        return st.text(0);
    }

    void serveImage(const httplib::Request &req, httplib::Response &res)
    {
        const std::string kind = req.matches[1];
        const std::string entity = req.matches[2];
        const auto id = parseInt(req.matches[3]).value_or(-1);
        const std::string ext = req.matches[4];
        static const std::map<std::string, std::pair<ImageSpec, std::string>> kinds = {
            {"poster", {{300, 450}, "jpg"}},
            {"backdrop", {{960, 540}, "jpg"}},
            {"still", {{400, 225}, "jpg"}},
            {"profile", {{240, 240}, "png"}},
            {"logo", {{320, 180}, "png"}}};
        const auto k = kinds.find(kind);
        const auto label = imageLabel(entity, id);
        if (k == kinds.end() || k->second.second != ext || !label)
            return notFound(res, "Image not found.");

        const fs::path cache = options.dataDir / "images" /
                               (kind + "-" + entity + "-" + std::to_string(id) + "." + ext);
        if (!fs::exists(cache)) {
            std::error_code ec;
            fs::create_directories(cache.parent_path(), ec);
            const fs::path temp = cache.string() + ".tmp" + std::to_string(getpid()) + "-" +
                                  std::to_string(imageSerial.fetch_add(1));
            const auto seed =
                static_cast<std::uint64_t>(id) * 2654435761ULL + std::hash<std::string>{}(kind);
            const auto [w, h] = k->second.first;
            const int pointSize = kind == "backdrop" ? 44 : (kind == "profile" ? 22 : 28);
            const std::vector<std::string> argv = {
                "convert",
                "-size",
                std::to_string(w) + "x" + std::to_string(h),
                "gradient:" + colourFor(seed, 0.55) + "-" + colourFor(seed + 140, 0.22),
                "(",
                "-size",
                std::to_string(w - w / 8) + "x" + std::to_string(h / 2),
                "-background",
                "none",
                "-fill",
                "white",
                "-font",
                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                "-pointsize",
                std::to_string(pointSize),
                "-gravity",
                "center",
                "caption:" + captionText(*label),
                ")",
                "-gravity",
                "center",
                "-composite",
                "-depth",
                "8",
                "-quality",
                "85",
                ext + ":" + temp.string()};
            imageSlots.acquire();
            const int rc = runProgram(argv);
            imageSlots.release();
            if (rc != 0 || !fs::exists(temp)) {
                fs::remove(temp, ec);
                return sendError(res, 503, "image_unavailable",
                                 "The image could not be generated.");
            }
            fs::rename(temp, cache, ec);
            if (ec && !fs::exists(cache))
                return sendError(res, 503, "image_unavailable", "The image could not be stored.");
        }
        res.set_header("Cache-Control", "public, max-age=86400");
        serveFile(req, res, cache);
    }

    // ------------------------------------------------------------ routes

    void routes();
    void controlRoutes();
    httplib::Server::HandlerResponse beforeRouting(const httplib::Request &req,
                                                   httplib::Response &res);
    void startMediaGeneration();
};

httplib::Server::HandlerResponse Service::Impl::beforeRouting(const httplib::Request &req,
                                                              httplib::Response &res)
{
    t_stall.reset();
    if (req.path.rfind("/__control", 0) == 0)
        return httplib::Server::HandlerResponse::Unhandled;

    LoggedRequest entry;
    entry.method = req.method;
    entry.path = req.path;
    const auto q = req.target.find('?');
    entry.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    entry.hasAuthorization = req.has_header("Authorization");
    entry.authorizationValid = entry.hasAuthorization && userForToken(bearerToken(req)).has_value();
    entry.headers = json::object();
    for (const auto &[name, value] : req.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (lower != "authorization" && lower != "cookie" && lower != "remote_addr" &&
            lower != "remote_port" && lower != "local_addr" && lower != "local_port")
            entry.headers[name] = value;
    }
    requestLog.add(std::move(entry));

    const auto fault = faults.take(req.method, req.path);
    if (!fault)
        return httplib::Server::HandlerResponse::Unhandled;
    if (fault->latencyMs > 0 && !sleepFor(fault->latencyMs)) {
        sendError(res, 503, "stopping", "The service is stopping.");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (fault->drop) {
        dropConnection(req);
        res.status = 500;
        res.set_header(kFaultHeader, "drop");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (fault->stallAfterBytes)
        t_stall = Stall{*fault->stallAfterBytes, fault->stallMs};
    if (fault->status) {
        res.status = *fault->status;
        res.set_header(kFaultHeader, "status");
        if (*fault->status != 204 && *fault->status != 304) {
            std::string type = fault->contentType;
            if (type.empty())
                type = !fault->body.empty() && fault->body[0] == '<' ? "text/html; charset=utf-8"
                                                                     : kJson;
            res.set_content(fault->body, type);
        }
        return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

void Service::Impl::routes()
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    auto &s = server;

    s.Get("/api/v1/health", [this](Req, Res res) {
        sendJson(res, 200, {{"status", "ok"}, {"media_ready", mediaGenerated.load()}});
    });

    // ---- auth
    s.Post("/api/v1/auth/register", [this](Req req, Res res) {
        const auto body = bodyObject(req, res);
        if (!body)
            return;
        auto text = [&](const char *key) {
            return body->contains(key) && (*body)[key].is_string() ? (*body)[key].get<std::string>()
                                                                   : std::string();
        };
        const std::string name = trimmed(text("name"));
        const std::string email = trimmed(text("email"));
        const std::string password = text("password");
        std::string country = trimmed(text("country_code"));
        std::transform(country.begin(), country.end(), country.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        const auto at = email.find('@');
        if (name.empty() || name.size() > 100)
            return sendError(res, 422, "validation_failed", "Please enter your name.");
        if (email.size() > 254 || at == std::string::npos || at == 0 ||
            email.find('.', at) == std::string::npos || email.back() == '.' ||
            email.find(' ') != std::string::npos)
            return sendError(res, 422, "validation_failed", "Please enter a valid email address.");
        if (password.size() < 8)
            return sendError(res, 422, "validation_failed",
                             "The password must have at least 8 characters.");
        if (password.size() > 1024)
            return sendError(res, 422, "validation_failed", "The password is too long.");
        // A valid two-letter country code grants the local demo membership.
        const bool validCountry = country.size() == 2 &&
                                  std::isalpha(static_cast<unsigned char>(country[0])) != 0 &&
                                  std::isalpha(static_cast<unsigned char>(country[1])) != 0;
        {
            auto guard = db->lock();
            if (db->scalar("SELECT id FROM users WHERE email = ?", {email}))
                return sendError(res, 409, "email_taken",
                                 "An account with this email address already exists.");
        }
        std::int64_t id = 0;
        try {
            id = createUser(name, email, password, validCountry ? country : std::string(),
                            validCountry);
        } catch (const DatabaseError &) {
            return sendError(res, 409, "email_taken",
                             "An account with this email address already exists.");
        }
        const auto token = issueToken(id);
        sendJson(res, 201,
                 {{"token", token}, {"token_type", "Bearer"}, {"user", userById(id)->toJson()}});
    });

    s.Post("/api/v1/auth/login", [this](Req req, Res res) {
        const auto body = bodyObject(req, res);
        if (!body)
            return;
        const std::string email = body->contains("email") && (*body)["email"].is_string()
                                      ? trimmed((*body)["email"].get<std::string>())
                                      : std::string();
        const std::string password = body->contains("password") && (*body)["password"].is_string()
                                         ? (*body)["password"].get<std::string>()
                                         : std::string();
        std::optional<std::int64_t> id;
        std::string hash;
        {
            auto guard = db->lock();
            auto st = db->prepare("SELECT id, password_hash FROM users WHERE email = ?");
            st.bind(1, email);
            if (st.step()) {
                id = st.integer(0);
                hash = st.text(1);
            }
        }
        if (!id || password.empty() || password.size() > 1024 ||
            crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0)
            return sendError(res, 401, "invalid_credentials", "Incorrect email or password.");
        const auto token = issueToken(*id);
        sendJson(res, 200,
                 {{"token", token}, {"token_type", "Bearer"}, {"user", userById(*id)->toJson()}});
    });

    s.Get("/api/v1/auth/me", [this](Req req, Res res) {
        if (const auto user = requireUser(req, res))
            sendJson(res, 200, {{"user", user->toJson()}});
    });

    s.Post("/api/v1/auth/logout", [this](Req req, Res res) {
        const auto token = bearerToken(req);
        if (!userForToken(token))
            return sendError(res, 401, "unauthenticated", "Please sign in to continue.");
        auto guard = db->lock();
        auto st = db->prepare("DELETE FROM tokens WHERE token_hash = ?");
        st.bind(1, tokenHash(token));
        st.run();
        sendJson(res, 200, {{"message", "Signed out."}});
    });

    // ---- catalogue lists
    s.Get("/api/v1/movies", [this](Req req, Res res) { listMovies(req, res, false); });
    s.Get("/api/v1/catalog/movies", [this](Req req, Res res) { listMovies(req, res, true); });
    s.Get("/api/v1/tv", [this](Req req, Res res) { listSeries(req, res, false); });
    s.Get("/api/v1/tv/archive", [this](Req req, Res res) { listSeries(req, res, true); });
    s.Get("/api/v1/live-tv", [this](Req req, Res res) { listChannels(req, res); });

    // ---- filters
    s.Get("/api/v1/movies/filters", [this](Req, Res res) {
        auto guard = db->lock();
        sendJson(res, 200,
                 {{"data",
                   {{"years", distinctYears("movies")},
                    {"genres", distinctGenres("movies")},
                    {"statuses", json::array()}}}});
    });
    s.Get("/api/v1/tv/filters", [this](Req, Res res) {
        auto guard = db->lock();
        json statuses = json::array();
        auto st = db->prepare("SELECT DISTINCT status FROM series ORDER BY status");
        while (st.step())
            statuses.push_back(st.text(0));
        sendJson(res, 200,
                 {{"data",
                   {{"years", distinctYears("series")},
                    {"genres", distinctGenres("series")},
                    {"statuses", statuses}}}});
    });
    s.Get("/api/v1/live-tv/filters", [this](Req, Res res) {
        auto guard = db->lock();
        json countries = json::array();
        auto st = db->prepare(
            "SELECT k.code, k.name, k.flag, COUNT(c.id) FROM countries k "
            "LEFT JOIN channels c ON c.country_code = k.code GROUP BY k.code ORDER BY k.ord");
        while (st.step())
            countries.push_back({{"code", st.text(0)},
                                 {"name", st.text(1)},
                                 {"flag", st.text(2)},
                                 {"channel_count", st.integer(3)}});
        json categories = json::array();
        auto cs = db->prepare("SELECT id, name FROM categories ORDER BY id");
        while (cs.step())
            categories.push_back({{"id", cs.integer(0)}, {"name", cs.text(1)}});
        sendJson(res, 200, {{"countries", countries}, {"categories", categories}});
    });

    // ---- details (non-numeric ids match no route and get the 404 envelope)
    s.Get(R"(/api/v1/movies/(\d{1,15}))", [this](Req req, Res res) {
        movieDetail(req, res, parseInt(req.matches[1]).value_or(-1));
    });
    s.Get(R"(/api/v1/tv/(\d{1,15}))", [this](Req req, Res res) {
        seriesDetail(req, res, parseInt(req.matches[1]).value_or(-1));
    });
    s.Get(R"(/api/v1/people/(\d{1,15}))", [this](Req req, Res res) {
        personDetail(req, res, parseInt(req.matches[1]).value_or(-1));
    });

    // ---- My List
    s.Get("/api/v1/my-list", [this](Req req, Res res) {
        const auto user = requireUser(req, res);
        if (!user)
            return;
        const auto origin = originOf(req, boundPort);
        auto guard = db->lock();
        json data = json::array();
        auto movies = db->prepare(
            "SELECT m.id, m.title, m.year, m.genre, m.overview, m.rating, m.poster, m.backdrop, "
            "l.added_at FROM my_list l JOIN movies m ON m.id = l.content_id "
            "WHERE l.user_id = ? AND l.content_type = 'movie' ORDER BY l.added_at DESC, m.id");
        movies.bind(1, user->id);
        while (movies.step()) {
            json item = movieItem(movies, origin);
            item["content_type"] = "movie";
            item["added_at"] = movies.text(8);
            data.push_back(item);
        }
        auto series = db->prepare(
            "SELECT s.id, s.name, s.year, s.genre, s.overview, s.rating, s.poster, s.backdrop, "
            "s.status, l.added_at FROM my_list l JOIN series s ON s.id = l.content_id "
            "WHERE l.user_id = ? AND l.content_type = 'tv' ORDER BY l.added_at DESC, s.id");
        series.bind(1, user->id);
        while (series.step()) {
            json item = seriesItem(series, origin);
            item["content_type"] = "tv";
            item["added_at"] = series.text(9);
            data.push_back(item);
        }
        sendJson(res, 200, {{"data", data}, {"total", data.size()}});
    });

    s.Post("/api/v1/my-list", [this](Req req, Res res) {
        const auto user = requireUser(req, res);
        if (!user)
            return;
        const auto body = bodyObject(req, res);
        if (!body)
            return;
        const auto type = body->contains("content_type") && (*body)["content_type"].is_string()
                              ? (*body)["content_type"].get<std::string>()
                              : std::string();
        if ((type != "movie" && type != "tv") || !body->contains("content_id") ||
            !(*body)["content_id"].is_number_integer())
            return sendError(res, 422, "validation_failed",
                             "\"content_type\" must be movie or tv and \"content_id\" an integer.");
        const auto id = (*body)["content_id"].get<std::int64_t>();
        auto guard = db->lock();
        if (!db->scalar(type == "movie" ? "SELECT id FROM movies WHERE id = ?"
                                        : "SELECT id FROM series WHERE id = ?",
                        {id}))
            return notFound(res, type == "movie" ? "Movie not found." : "Series not found.");
        auto st = db->prepare(
            "INSERT OR IGNORE INTO my_list(user_id, content_type, content_id) VALUES(?, ?, ?)");
        st.bind(1, user->id).bind(2, type).bind(3, id);
        st.run();
        sendJson(res, 201,
                 {{"message", "Added to My List"},
                  {"data", {{"content_type", type}, {"content_id", id}}}});
    });

    s.Delete(R"(/api/v1/my-list/(movie|tv)/(\d{1,15}))", [this](Req req, Res res) {
        const auto user = requireUser(req, res);
        if (!user)
            return;
        auto guard = db->lock();
        auto st = db->prepare(
            "DELETE FROM my_list WHERE user_id = ? AND content_type = ? AND content_id = ?");
        st.bind(1, user->id)
            .bind(2, std::string(req.matches[1]))
            .bind(3, parseInt(req.matches[2]).value_or(-1));
        st.run();
        sendJson(res, 200, {{"message", "Removed from My List"}});
    });

    // ---- playback
    s.Post("/api/v1/playback/sessions", [this](Req req, Res res) { createSession(req, res); });
    s.Get(R"(/api/v1/playback/sessions/([A-Za-z0-9_-]{1,64}))",
          [this](Req req, Res res) { pollSession(req, res); });
    s.Post(R"(/api/v1/live-tv/(\d{1,15})/playback)", [this](Req req, Res res) {
        if (!requireMember(req, res))
            return;
        if (!bodyObject(req, res))
            return;
        const auto id = parseInt(req.matches[1]).value_or(-1);
        if (!channelExists(id))
            return notFound(res, "Channel not found.");
        sendJson(res, 200,
                 {{"playback_url", "/media/live/" + std::to_string(id) + "/index.m3u8"},
                  {"channel_id", id},
                  {"stream_index", 0},
                  {"status", "ready"}});
    });

    // ---- media (bearer token required) and images (public)
    s.Get(
        R"(/media/vod/(long|short)/((?:[A-Za-z0-9_-]+/)?[A-Za-z0-9_-]+\.(?:m3u8|m4s|mp4|mkv|vtt)))",
        [this](Req req, Res res) {
            if (!requireMediaToken(req, res))
                return;
            if (req.path.find("..") != std::string::npos)
                return notFound(res);
            serveFile(req, res,
                      mediaDir() / "vod" / std::string(req.matches[1]) /
                          std::string(req.matches[2]));
        });
    s.Get(R"(/media/live/(\d{1,15})/index\.m3u8)", [this](Req req, Res res) {
        if (!requireMediaToken(req, res))
            return;
        if (!channelExists(parseInt(req.matches[1]).value_or(-1)))
            return notFound(res, "Channel not found.");
        livePlaylist(res);
    });
    s.Get(R"(/media/live/(\d{1,15})/seg-(\d{1,15})\.ts)", [this](Req req, Res res) {
        if (!requireMediaToken(req, res))
            return;
        const int segments = liveSegmentCount();
        if (segments == 0 || !channelExists(parseInt(req.matches[1]).value_or(-1)))
            return notFound(res, "Media not found.");
        const auto seq = parseInt(req.matches[2]).value_or(0);
        serveFile(req, res, mediaDir() / "live" / segmentName(static_cast<int>(seq % segments)));
    });
    s.Get(R"(/images/([a-z]+)/([a-z]+)-(\d{1,15})\.(jpg|png))",
          [this](Req req, Res res) { serveImage(req, res); });
}

void Service::Impl::controlRoutes()
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    auto &s = server;
    s.Post("/__control/faults", [this](Req req, Res res) {
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded())
            return sendError(res, 400, "invalid_json", "The request body is not valid JSON.");
        try {
            std::vector<Fault> parsed;
            for (const auto &item : body.is_array() ? body : json::array({body}))
                parsed.push_back(Fault::fromJson(item));
            for (auto &f : parsed)
                faults.add(std::move(f));
        } catch (const std::invalid_argument &e) {
            return sendError(res, 422, "validation_failed", e.what());
        }
        sendJson(res, 201, {{"faults", faults.toJson()}});
    });
    s.Get("/__control/faults", [this](Req, Res res) {
        sendJson(res, 200, {{"faults", faults.toJson()}});
    });
    s.Delete("/__control/faults", [this](Req, Res res) {
        faults.clear();
        sendJson(res, 200, {{"faults", json::array()}});
    });
    s.Get("/__control/requests", [this](Req, Res res) { sendJson(res, 200, requestLog.toJson()); });
    s.Delete("/__control/requests", [this](Req, Res res) {
        requestLog.clear();
        sendJson(res, 200, json::array());
    });
    s.Get("/__control/config", [this](Req, Res res) {
        sendJson(res, 200,
                 {{"poll_steps", pollSteps.load()}, {"media_ready", mediaGenerated.load()}});
    });
    s.Post("/__control/config", [this](Req req, Res res) {
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return sendError(res, 400, "invalid_json", "The request body must be a JSON object.");
        if (body.contains("poll_steps")) {
            if (!body["poll_steps"].is_number_integer() ||
                body["poll_steps"].get<std::int64_t>() < 0 ||
                body["poll_steps"].get<std::int64_t>() > 1000)
                return sendError(res, 422, "validation_failed",
                                 "\"poll_steps\" must be an integer from 0 to 1000.");
            pollSteps = static_cast<int>(body["poll_steps"].get<std::int64_t>());
        }
        sendJson(res, 200, {{"poll_steps", pollSteps.load()}});
    });
}

void Service::Impl::startMediaGeneration()
{
    if (!options.media)
        return;
    if (mediaPresent()) {
        mediaGenerated = true;
        return;
    }
    mediaThread = std::thread([this] {
        std::cerr << "quillar-server: generating sample media in " << mediaDir().string()
                  << " ...\n";
        // The script's progress goes to our standard error, so that standard
        // output carries only the "listening" line that scripts wait for.
        const pid_t pid =
            spawnProgram({options.mediaScript.string(), options.dataDir.string()}, 2, true);
        mediaPid = pid;
        const int rc = waitProgram(pid);
        mediaPid = -1;
        if (rc == 0 && mediaPresent()) {
            mediaGenerated = true;
            std::cerr << "quillar-server: sample media ready\n";
        } else if (!stopping) {
            std::cerr << "quillar-server: media generation failed (" << options.mediaScript.string()
                      << "); playback sessions will stay in preparation\n";
        }
    });
}

// ======================================================================= Service

Service::Service(ServiceOptions options) : d(std::make_unique<Impl>(std::move(options)))
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    fs::create_directories(d->options.dataDir);
    d->db = std::make_unique<Database>((d->options.dataDir / "quillar.sqlite3").string());
    prepareDatabase(*d->db);
    d->seedDemoUser();

    auto &s = d->server;
    // Stalls and latency hold a worker each; keep enough of them.
    s.new_task_queue = [] { return new httplib::ThreadPool(48); };
    s.set_payload_max_length(d->options.payloadLimit);
    s.set_keep_alive_timeout(5);
    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        return d->beforeRouting(req, res);
    });
    s.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
        // A stall fault on an ordinary reply: send its first bytes, then hang.
        if (!t_stall || res.body.empty())
            return;
        const auto stall = *t_stall;
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        const auto type = res.get_header_value("Content-Type");
        res.set_content_provider(
            body->size(), type.empty() ? kJson : type,
            [body, stall](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                const auto limit =
                    static_cast<std::size_t>(std::max<std::int64_t>(0, stall.afterBytes));
                if (offset < limit)
                    sink.write(body->data() + offset, std::min(length, limit - offset));
                std::this_thread::sleep_for(std::chrono::milliseconds(stall.ms));
                return false;
            });
    });
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &,
                                                                httplib::Response &res) {
        if (!res.body.empty() || res.has_header(kFaultHeader) || res.content_length_ > 0)
            return httplib::Server::HandlerResponse::Unhandled;
        switch (res.status) {
        case 400:
            sendError(res, 400, "bad_request", "The request could not be understood.");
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
        [](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
            try {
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
    d->routes();
    if (d->options.control)
        d->controlRoutes();
}

Service::~Service()
{
    stop();
    if (d->listener.joinable())
        d->listener.join();
    if (d->mediaThread.joinable())
        d->mediaThread.join();
}

int Service::bind()
{
    if (d->options.port == 0)
        d->boundPort = d->server.bind_to_any_port(d->options.host);
    else if (d->server.bind_to_port(d->options.host, d->options.port))
        d->boundPort = d->options.port;
    if (d->boundPort <= 0)
        throw std::runtime_error("cannot listen on " + d->options.host + ":" +
                                 std::to_string(d->options.port));
    d->startMediaGeneration();
    return d->boundPort;
}

void Service::run()
{
    d->server.listen_after_bind();
}

void Service::start()
{
    d->listener = std::thread([this] { run(); });
    while (!d->server.is_running() && !d->stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void Service::stop()
{
    d->stopping = true;
    const pid_t pid = d->mediaPid.load();
    if (pid > 0)
        kill(pid, SIGTERM);
    d->server.stop();
}

int Service::port() const
{
    return d->boundPort;
}

bool Service::mediaReady() const
{
    return d->mediaGenerated;
}

} // namespace quillar::server
