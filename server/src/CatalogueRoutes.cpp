// The catalogue: movie, series and channel lists with their filters, the
// detail pages of titles and people, and each user's My List.
#include "Http.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <algorithm>
#include <set>
#include <vector>

namespace quillar::server {

using nlohmann::json;

namespace {

constexpr int kDefaultPerPage = 30;
// Also the default page size of the plain series list; it must stay at or above the number of
// series for that list to fit one page.
constexpr int kMaxPerPage = 100;

// A LIKE pattern that matches `text` anywhere, with LIKE's own wildcards
// taken literally (the statement says ESCAPE '\').
std::string containsPattern(const std::string &text)
{
    std::string pattern = "%";
    for (char c : text) {
        // "50%_a" becomes "%50\%\_a%". The backslash needs escaping too, otherwise one at the end
        // of the text would swallow the closing wildcard.
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// An empty path stays empty, so a client does not receive a link to the bare image folder.
std::string imageUrl(const std::string &origin, const std::string &path)
{
    return path.empty() ? std::string() : origin + "/images/" + path;
}

// Columns: id, title, year, genre, overview, rating, poster, backdrop
json movieItem(Statement &st, const std::string &origin)
{
    // Values are read by position from the current row, so each caller must select these eight
    // columns first and in this order. Further columns may follow from index 8, as runtime and
    // added_at do.
    json j = {{"id", st.integer(0)},
              {"title", st.text(1)},
              {"year", st.integer(2)},
              {"genre", st.text(3)},
              {"overview", st.text(4)},
              {"rating", st.real(5)},
              {"poster_url", imageUrl(origin, st.text(6))},
              {"media_type", "movie"}};
    // Only NULL becomes a JSON null.
    j["backdrop_url"] = st.isNull(7) ? json(nullptr) : json(imageUrl(origin, st.text(7)));
    return j;
}

// Columns: id, name, year, genre, overview, rating, poster, backdrop, status
json seriesItem(Statement &st, const std::string &origin)
{
    // Same layout as a movie row, with "name" in place of "title". Status takes index 8, so extra
    // columns start at 9.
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
json channelItem(Statement &st, const std::string &origin)
{
    json j = {{"id", st.integer(0)},
              {"name", st.text(1)},
              {"logo_url", imageUrl(origin, st.text(2))},
              {"country_code", st.text(3)},
              {"country_name", st.text(4)},
              {"primary_category", st.text(6)},
              {"category_id", st.integer(7)}};
    // A channel without a stated quality has no "quality" key at all, instead of a null.
    if (!st.isNull(5))
        j["quality"] = st.text(5);
    return j;
}

// Gathers the parts of a list statement for sendPage. Each question mark added to `where` needs
// its value in `params`, in the same order. Text from the request belongs in `params` only, while
// the other strings become part of the SQL itself.
struct ListQuery
{
    // sendPage puts `from` behind this text, so it ends after the column list.
    std::string select; // columns and FROM, without WHERE
    std::string from;   // FROM clause for the count
    std::vector<std::string> where;
    std::vector<SqlValue> params;
    // Should end in a unique column, so that rows with equal sort values keep their place from
    // page to page.
    std::string order;

    // "q": the text anywhere in `column` or the overview.
    void search(const httplib::Request &req, const std::string &column)
    {
        // Blank text adds no condition. The same pattern is bound twice, once for `column` and
        // once for the overview, so this only suits tables with an overview column; channels have
        // none.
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
            // "abc" turns into -1, a year no row has, so the result is an empty page and not the
            // unfiltered list.
            params.emplace_back(parseInt(value).value_or(-1));
        }
    }
    // "genre": one of the genres joined by a middle dot in the genre column.
    void genre(const httplib::Request &req)
    {
        // Both sides are wrapped in separators so that only whole genres match. "Drama · War" is
        // searched as " · Drama · War · " and contains " · War · ", whereas "Fiction" is not found
        // in "Science Fiction".
        if (const auto value = textParam(req, "genre"); !value.empty()) {
            where.emplace_back("instr(' \xC2\xB7 ' || genre || ' \xC2\xB7 ', ' \xC2\xB7 ' || ? "
                               "|| ' \xC2\xB7 ') > 0");
            params.emplace_back(value);
        }
    }
};

// Runs a paged list and answers {"data", "page", "per_page", "total_pages", "total"}.
template<typename ItemFn>
void sendPage(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
              const ListQuery &q, ItemFn item, int defaultPerPage = kDefaultPerPage)
{
    // Out-of-range values are pulled to the nearest limit instead of refused: per_page=500 gives
    // 100, and 0 gives 1.
    const auto perPage =
        std::clamp<std::int64_t>(intParam(req, "per_page", defaultPerPage), 1, kMaxPerPage);
    // The upper limit keeps the offset below 100 million, far from any overflow in the
    // multiplication further down.
    const auto page = std::clamp<std::int64_t>(intParam(req, "page", 1), 1, 1000000);
    std::string where;
    for (std::size_t i = 0; i < q.where.size(); ++i)
        where += (i == 0 ? " WHERE " : " AND ") + q.where[i];

    // One lock covers the count and the rows, so the total fits the page sent with it.
    auto guard = ctx.db->lock();
    auto count = ctx.db->prepare("SELECT COUNT(*) " + q.from + where);
    count.bindAll(q.params);
    // COUNT(*) yields one row even for an empty result, so the column can be read straight after
    // the step.
    count.step();
    const std::int64_t total = count.integer(0);

    auto st = ctx.db->prepare(q.select + " " + q.from + where + " ORDER BY " + q.order +
                              " LIMIT ? OFFSET ?");
    // A copy, because the count takes the filter values alone, while this statement needs the
    // limit and the offset behind them.
    auto params = q.params;
    params.emplace_back(perPage);
    params.emplace_back((page - 1) * perPage);
    st.bindAll(params);
    json data = json::array();
    // A page past the end finds no rows and is answered with empty data and the true total.
    while (st.step())
        data.push_back(item(st));
    // Rounds up: 190 rows at 60 per page give (190 + 59) / 60 = 4. An empty list still reports one
    // page.
    const std::int64_t totalPages = std::max<std::int64_t>(1, (total + perPage - 1) / perPage);
    sendJson(res, 200,
             {{"data", data},
              {"page", page},
              {"per_page", perPage},
              {"total_pages", totalPages},
              {"total", total}});
}

// Picks one of five fixed strings, so the text of the request never becomes part of the SQL. The
// id at the end settles ties; without it, rows of equal rating could repeat or go missing between
// pages.
std::string movieOrder(const std::string &sort)
{
    if (sort == "recent")
        return "added DESC, id";
    if (sort == "rating")
        return "rating DESC, id";
    if (sort == "year")
        return "year DESC, id";
    if (sort == "title")
        return "title COLLATE NOCASE ASC, id";
    // Reached by "popular", by an empty value and by any unknown one.
    return "popularity DESC, id";
}

// `archive` switches on the year, genre and sort parameters; without it they are ignored, though
// search and paging work in both forms.
void listMovies(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                bool archive)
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
    const auto origin = ctx.origin;
    // The lambda may refer to the local `origin`, because sendPage runs it to the end before
    // returning.
    sendPage(ctx, req, res, q, [&](Statement &st) { return movieItem(st, origin); });
}

void listSeries(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                bool archive)
{
    ListQuery q;
    q.select = "SELECT id, name, year, genre, overview, rating, poster, backdrop, status";
    q.from = "FROM series";
    q.search(req, "name");
    if (archive) {
        q.year(req);
        // The status must match exactly, including case, so an unknown one gives an empty list.
        if (const auto status = textParam(req, "status"); !status.empty()) {
            q.where.emplace_back("status = ?");
            q.params.emplace_back(status);
        }
        q.genre(req);
    }
    std::string order = movieOrder(archive ? textParam(req, "sort") : "popular");
    // The series table has no title column, so the one order that starts with "title" is replaced.
    // The other orders use columns both tables have.
    if (order.rfind("title", 0) == 0)
        order = "name COLLATE NOCASE ASC, id";
    q.order = order;
    const auto origin = ctx.origin;
    // The whole series list fits one default page.
    sendPage(
        ctx, req, res, q, [&](Statement &st) { return seriesItem(st, origin); },
        archive ? kDefaultPerPage : kMaxPerPage);
}

// Columns carry table aliases because channels, countries and categories all have a `name`. The
// inner joins drop a channel whose country or category does not exist, from the count as well as
// from the rows.
void listChannels(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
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
        // Codes are stored in capitals, so upper() lets "bd" find "BD".
        q.where.emplace_back("c.country_code = upper(?)");
        q.params.emplace_back(country);
    }
    if (const auto category = textParam(req, "category"); !category.empty()) {
        q.where.emplace_back("c.category_id = ?");
        // As with the year, text that is no number becomes an id that matches nothing.
        q.params.emplace_back(parseInt(category).value_or(-1));
    }
    q.order = "c.id";
    const auto origin = ctx.origin;
    sendPage(ctx, req, res, q, [&](Statement &st) { return channelItem(st, origin); });
}

// Takes no lock itself; the caller must already hold it. The people come in the order of their
// credits, beginning with the director.
json peopleOf(ServiceContext &ctx, const std::string &mediaType, std::int64_t id,
              const std::string &origin)
{
    auto st = ctx.db->prepare(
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

void movieDetail(ServiceContext &ctx, httplib::Response &res, std::int64_t id)
{
    const auto origin = ctx.origin;
    auto guard = ctx.db->lock();
    // The first eight columns are those movieItem expects; runtime follows as index 8.
    auto st = ctx.db->prepare("SELECT id, title, year, genre, overview, rating, poster, backdrop, "
                              "runtime FROM movies WHERE id = ?");
    st.bind(1, id);
    // This also answers the -1 that the route passes for an id it cannot parse.
    if (!st.step())
        return notFound(res, "Movie not found.");
    json data = movieItem(st, origin);
    data["runtime"] = st.integer(8);
    data["people"] = peopleOf(ctx, "movie", id, origin);
    sendJson(res, 200, {{"data", data}});
}

// Builds three levels under one lock: the series, its seasons by number, and one further query per
// season for the episodes.
void seriesDetail(ServiceContext &ctx, httplib::Response &res, std::int64_t id)
{
    const auto origin = ctx.origin;
    auto guard = ctx.db->lock();
    auto st = ctx.db->prepare(
        "SELECT id, name, year, genre, overview, rating, poster, backdrop, status FROM series "
        "WHERE id = ?");
    st.bind(1, id);
    if (!st.step())
        return notFound(res, "Series not found.");
    json data = seriesItem(st, origin);
    data["people"] = peopleOf(ctx, "tv", id, origin);
    json seasons = json::array();
    auto ss = ctx.db->prepare("SELECT id, number, name, episodes_null FROM seasons WHERE series_id "
                              "= ? ORDER BY number");
    ss.bind(1, id);
    while (ss.step()) {
        json season = {
            {"id", ss.integer(0)}, {"season_number", ss.integer(1)}, {"name", ss.text(2)}};
        // Such a season gets a null list and no "episode_count" key. One that merely lacks episode
        // rows takes the other branch and gets a count of 0 with an empty list.
        if (ss.integer(3) != 0) {
            season["episodes"] = nullptr;
        } else {
            json episodes = json::array();
            // Runs while `ss` still stands on its season row, which is why the season number can
            // be read from `ss` inside the episode loop.
            auto es = ctx.db->prepare(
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
    // Counts announced seasons too, whether their list is null or empty.
    data["number_of_seasons"] = seasons.size();
    data["season_list"] = seasons;
    sendJson(res, 200, {{"data", data}});
}

// Merges two kinds of work into one credits array: catalogue titles, which carry a "local_id", and
// outside work, which does not. That key is how a client can tell which entries it can open.
void personDetail(ServiceContext &ctx, httplib::Response &res, std::int64_t id)
{
    const auto origin = ctx.origin;
    auto guard = ctx.db->lock();
    auto st =
        ctx.db->prepare("SELECT id, name, known_for, biography, profile FROM people WHERE id = ?");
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
    auto local = ctx.db->prepare(
        "SELECT tp.media_type, tp.title_id, COALESCE(m.title, s.name), COALESCE(m.year, "
        "s.year), "
        "COALESCE(m.rating, s.rating), COALESCE(m.poster, s.poster), tp.role, tp.character "
        "FROM title_people tp LEFT JOIN movies m ON tp.media_type = 'movie' AND m.id = "
        "tp.title_id "
        "LEFT JOIN series s ON tp.media_type = 'tv' AND s.id = tp.title_id "
        "WHERE tp.person_id = ? ORDER BY 4 DESC, tp.title_id");
    // Each LEFT JOIN also tests the media type, so a credit matches only its own table and
    // COALESCE takes the side that is not NULL. "ORDER BY 4" means the fourth column, the year, so
    // the newest titles come first.
    local.bind(1, id);
    while (local.step()) {
        json c = {{"local_id", local.integer(1)}, {"media_type", local.text(0)},
                  {"title", local.text(2)},       {"year", local.integer(3)},
                  {"rating", local.real(4)},      {"poster_url", imageUrl(origin, local.text(5))},
                  {"role", local.text(6)}};
        if (!local.isNull(7))
            c["character"] = local.text(7);
        credits.push_back(c);
    }
    // Work outside the catalogue: no local id, sometimes no poster.
    auto external = ctx.db->prepare("SELECT title, year, rating, media_type, poster FROM "
                                    "external_credits WHERE person_id = ? ORDER BY ord");
    // These entries follow the catalogue titles in their own stored order; the two groups are not
    // sorted together by year.
    external.bind(1, id);
    while (external.step()) {
        json c = {{"title", external.text(0)},
                  {"year", external.integer(1)},
                  {"rating", external.real(2)},
                  {"media_type", external.text(3)}};
        // An empty poster path leaves the key out instead of sending an empty link.
        if (!external.text(4).empty())
            c["poster_url"] = imageUrl(origin, external.text(4));
        credits.push_back(c);
    }
    data["credits"] = credits;
    sendJson(res, 200, {{"data", data}});
}

// A table name cannot be bound as a parameter, so it is joined into the SQL. Pass only fixed
// names, as the filter routes do, and hold the database lock.
json distinctYears(ServiceContext &ctx, const char *table)
{
    json years = json::array();
    auto st =
        ctx.db->prepare(std::string("SELECT DISTINCT year FROM ") + table + " ORDER BY year DESC");
    while (st.step())
        years.push_back(st.integer(0));
    return years;
}

// Splits joined genres into single ones; the set removes duplicates and sorts them. Like
// distinctYears, it needs a fixed table name and the caller's lock.
json distinctGenres(ServiceContext &ctx, const char *table)
{
    std::set<std::string> genres;
    auto st =
        ctx.db->prepare(std::string("SELECT DISTINCT genre FROM ") + table + " WHERE genre <> ''");
    while (st.step()) {
        std::string g = st.text(0);
        const std::string sep = " \xC2\xB7 ";
        std::size_t start = 0;
        for (;;) {
            const auto pos = g.find(sep, start);
            // For "Drama · War" the first search finds the separator at 5 and stores "Drama". The
            // separator is 4 bytes long, so the next start is 9, and the last round stores "War".
            genres.insert(
                g.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
            if (pos == std::string::npos)
                break;
            start = pos + sep.size();
        }
    }
    return json(std::vector<std::string>(genres.begin(), genres.end()));
}
} // namespace

// The handlers keep a reference to `ctx`, so it must outlive the server.
void addCatalogueRoutes(httplib::Server &s, ServiceContext &ctx)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;

    // ---- catalogue lists
    s.Get("/api/v1/movies", [&ctx](Req req, Res res) { listMovies(ctx, req, res, false); });
    s.Get("/api/v1/catalog/movies", [&ctx](Req req, Res res) { listMovies(ctx, req, res, true); });
    s.Get("/api/v1/tv", [&ctx](Req req, Res res) { listSeries(ctx, req, res, false); });
    s.Get("/api/v1/tv/archive", [&ctx](Req req, Res res) { listSeries(ctx, req, res, true); });
    s.Get("/api/v1/live-tv", [&ctx](Req req, Res res) { listChannels(ctx, req, res); });

    // ---- filters
    s.Get("/api/v1/movies/filters", [&ctx](Req, Res res) {
        // Taken here because the two helpers below do not lock. Movies have no status, and the
        // empty list gives this answer the same keys as the one for series.
        auto guard = ctx.db->lock();
        sendJson(res, 200,
                 {{"data",
                   {{"years", distinctYears(ctx, "movies")},
                    {"genres", distinctGenres(ctx, "movies")},
                    {"statuses", json::array()}}}});
    });
    s.Get("/api/v1/tv/filters", [&ctx](Req, Res res) {
        auto guard = ctx.db->lock();
        json statuses = json::array();
        // Lists only the statuses that occur in the table, in alphabetical order.
        auto st = ctx.db->prepare("SELECT DISTINCT status FROM series ORDER BY status");
        while (st.step())
            statuses.push_back(st.text(0));
        sendJson(res, 200,
                 {{"data",
                   {{"years", distinctYears(ctx, "series")},
                    {"genres", distinctGenres(ctx, "series")},
                    {"statuses", statuses}}}});
    });
    s.Get("/api/v1/live-tv/filters", [&ctx](Req, Res res) {
        auto guard = ctx.db->lock();
        json countries = json::array();
        // The LEFT JOIN keeps countries without channels, and counting c.id instead of rows gives
        // them 0 and not 1.
        auto st = ctx.db->prepare(
            "SELECT k.code, k.name, k.flag, COUNT(c.id) FROM countries k "
            "LEFT JOIN channels c ON c.country_code = k.code GROUP BY k.code ORDER BY k.ord");
        while (st.step())
            countries.push_back({{"code", st.text(0)},
                                 {"name", st.text(1)},
                                 {"flag", st.text(2)},
                                 {"channel_count", st.integer(3)}});
        json categories = json::array();
        auto cs = ctx.db->prepare("SELECT id, name FROM categories ORDER BY id");
        while (cs.step())
            categories.push_back({{"id", cs.integer(0)}, {"name", cs.text(1)}});
        // Both lists stand at the top level here, without the "data" wrapper of the other filter
        // answers.
        sendJson(res, 200, {{"countries", countries}, {"categories", categories}});
    });

    // ---- details (non-numeric ids match no route and get the 404 envelope)
    s.Get(R"(/api/v1/movies/(\d{1,15}))", [&ctx](Req req, Res res) {
        // The route admits at most 15 digits, and any such number fits a 64-bit integer.
        movieDetail(ctx, res, parseInt(req.matches[1]).value_or(-1));
    });
    s.Get(R"(/api/v1/tv/(\d{1,15}))", [&ctx](Req req, Res res) {
        seriesDetail(ctx, res, parseInt(req.matches[1]).value_or(-1));
    });
    s.Get(R"(/api/v1/people/(\d{1,15}))", [&ctx](Req req, Res res) {
        personDetail(ctx, res, parseInt(req.matches[1]).value_or(-1));
    });

    // ---- My List
    s.Get("/api/v1/my-list", [&ctx](Req req, Res res) {
        const auto user = ctx.requireUser(req, res);
        if (!user)
            return;
        const auto origin = ctx.origin;
        auto guard = ctx.db->lock();
        json data = json::array();
        // The inner join hides entries whose title is no longer in the catalogue; their my_list
        // rows stay untouched.
        auto movies = ctx.db->prepare(
            "SELECT m.id, m.title, m.year, m.genre, m.overview, m.rating, m.poster, m.backdrop, "
            "l.added_at FROM my_list l JOIN movies m ON m.id = l.content_id "
            "WHERE l.user_id = ? AND l.content_type = 'movie' ORDER BY l.added_at DESC, m.id");
        movies.bind(1, user->id);
        while (movies.step()) {
            json item = movieItem(movies, origin);
            // Repeats the media type under the name that the add route expects in its body.
            item["content_type"] = "movie";
            item["added_at"] = movies.text(8);
            data.push_back(item);
        }
        auto series = ctx.db->prepare(
            "SELECT s.id, s.name, s.year, s.genre, s.overview, s.rating, s.poster, s.backdrop, "
            "s.status, l.added_at FROM my_list l JOIN series s ON s.id = l.content_id "
            "WHERE l.user_id = ? AND l.content_type = 'tv' ORDER BY l.added_at DESC, s.id");
        series.bind(1, user->id);
        while (series.step()) {
            json item = seriesItem(series, origin);
            item["content_type"] = "tv";
            // Index 9 here but 8 for movies, because the status column comes first.
            item["added_at"] = series.text(9);
            data.push_back(item);
        }
        // All movies stand before all series, each group with the latest additions first. The list
        // is not paged, so the total is its length.
        sendJson(res, 200, {{"data", data}, {"total", data.size()}});
    });

    s.Post("/api/v1/my-list", [&ctx](Req req, Res res) {
        const auto user = ctx.requireUser(req, res);
        if (!user)
            return;
        const auto body = bodyObject(req, res);
        if (!body)
            return;
        // The type is tested before get(), which would throw for a value that is not a string.
        // Anything but a string becomes empty and fails the next test.
        const auto type = body->contains("content_type") && (*body)["content_type"].is_string()
                              ? (*body)["content_type"].get<std::string>()
                              : std::string();
        // contains() comes first because the subscript on a constant JSON object requires the key
        // to exist. The integer test turns away "5" and 5.0 alike.
        if ((type != "movie" && type != "tv") || !body->contains("content_id") ||
            !(*body)["content_id"].is_number_integer())
            return sendError(res, 422, "validation_failed",
                             "\"content_type\" must be movie or tv and \"content_id\" an integer.");
        const auto id = (*body)["content_id"].get<std::int64_t>();
        auto guard = ctx.db->lock();
        // my_list has no foreign key to the titles, so this lookup is what keeps unknown ids out.
        // The lock is held from here through the insert.
        if (!ctx.db->scalar(type == "movie" ? "SELECT id FROM movies WHERE id = ?"
                                            : "SELECT id FROM series WHERE id = ?",
                            {id}))
            return notFound(res, type == "movie" ? "Movie not found." : "Series not found.");
        // Adding a title twice changes nothing: the first row and its added_at stay, and the
        // answer is 201 again.
        auto st = ctx.db->prepare(
            "INSERT OR IGNORE INTO my_list(user_id, content_type, content_id) VALUES(?, ?, ?)");
        st.bind(1, user->id).bind(2, type).bind(3, id);
        st.run();
        sendJson(res, 201,
                 {{"message", "Added to My List"},
                  {"data", {{"content_type", type}, {"content_id", id}}}});
    });

    s.Delete(R"(/api/v1/my-list/(movie|tv)/(\d{1,15}))", [&ctx](Req req, Res res) {
        const auto user = ctx.requireUser(req, res);
        if (!user)
            return;
        auto guard = ctx.db->lock();
        auto st = ctx.db->prepare(
            "DELETE FROM my_list WHERE user_id = ? AND content_type = ? AND content_id = ?");
        // The pattern of the route admits only "movie" or "tv" as the first group, so the type
        // needs no further test.
        st.bind(1, user->id)
            .bind(2, std::string(req.matches[1]))
            .bind(3, parseInt(req.matches[2]).value_or(-1));
        // Removing a title that is not on the list deletes no row and gets the same answer, so a
        // client may repeat the call.
        st.run();
        sendJson(res, 200, {{"message", "Removed from My List"}});
    });
}

} // namespace quillar::server
