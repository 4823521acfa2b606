// The catalogue as the client reads it: list shapes, paging, filters,
// search, details, people and the filter choices.
#include "ServerFixture.h"

#include <set>

namespace quillar::server::test {
namespace {

// Runs during static initialisation, before the tests start, and so sets up the server once for
// the whole test program. GoogleTest takes ownership of the environment and deletes it; the
// constant exists only to make the call happen.
const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// The ASSERT leaves this helper only, so a caller carries on after a bad status. An empty page
// must still carry an array, not null, along with all four paging numbers.
void expectPage(const Reply &r)
{
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_TRUE(r.body["data"].is_array());
    for (const char *key : {"page", "per_page", "total_pages", "total"})
        EXPECT_TRUE(r.body[key].is_number_integer()) << key;
}

TEST(Catalogue, ListItemsCarryTheKeysCardsRead)
{
    struct Case
    {
        std::string path;
        std::string titleKey;
        std::vector<std::string> keys;
    };
    // Movies name themselves with "title", series and channels with "name". The key lists demand
    // presence only: a key holding null passes, which matters because backdrop_url may be null.
    const std::vector<Case> cases = {
        {"/movies?per_page=60",
         "title",
         {"id", "year", "poster_url", "backdrop_url", "overview", "genre", "rating"}},
        {"/tv",
         "name",
         {"id", "year", "poster_url", "backdrop_url", "overview", "genre", "rating"}},
        {"/live-tv?per_page=60",
         "name",
         {"id", "logo_url", "country_code", "country_name", "primary_category"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = get(api(c.path));
        expectPage(r);
        ASSERT_FALSE(r.body["data"].empty());
        for (const auto &item : r.body["data"]) {
            EXPECT_TRUE(item["id"].is_number_integer());
            EXPECT_TRUE(item[c.titleKey].is_string());
            for (const auto &key : c.keys)
                EXPECT_TRUE(item.contains(key)) << key << " in " << item.dump();
            // Channels are not required to have a year or a rating, so the types are checked only
            // where the key exists.
            if (item.contains("year")) {
                EXPECT_TRUE(item["year"].is_number_integer());
            }
            if (item.contains("rating")) {
                EXPECT_TRUE(item["rating"].is_number());
            }
        }
    }
    // Public lists are anonymous: their images are public too.
    const auto movies = get(api("/movies?per_page=60"));
    // Image addresses are absolute and carry the server's own port, unlike playback paths, which
    // start at /media/.
    const std::string poster = movies.body["data"][0]["poster_url"];
    EXPECT_EQ(poster.rfind("http://127.0.0.1:" + std::to_string(port()) + "/images/", 0), 0u)
        << poster;
}

TEST(Catalogue, SampleHasTheAgreedShape)
{
    // These are lower bounds. PagingArithmetic and the search test pin the movie count to exactly
    // 96, so adding a movie to the sample means changing those too.
    EXPECT_GE(get(api("/movies")).body["total"].get<int>(), 80);
    const auto series = get(api("/tv"));
    EXPECT_GE(series.body["total"].get<int>(), 20);
    EXPECT_EQ(series.body["data"].size(), series.body["total"].get<std::size_t>())
        << "the series list is one page";
    EXPECT_GE(get(api("/live-tv")).body["total"].get<int>(), 300);

    // One page of 100 holds the whole movie catalogue, so the flags below cover every title. const
    // auto copies the array out of the temporary reply; a reference would dangle.
    const auto movies = get(api("/catalog/movies?per_page=100")).body["data"];
    bool joinedGenre = false, noBackdrop = false, missingImage = false;
    for (const auto &m : movies) {
        // The two escaped bytes are the UTF-8 form of the middle dot that separates several genres
        // in one string. A single movie of each kind is enough to set its flag.
        joinedGenre |= m["genre"].get<std::string>().find(" \xC2\xB7 ") != std::string::npos;
        noBackdrop |= m["backdrop_url"].is_null();
        missingImage |=
            m["poster_url"].get<std::string>().find("/images/missing/") != std::string::npos;
    }
    EXPECT_TRUE(joinedGenre);
    EXPECT_TRUE(noBackdrop);
    EXPECT_TRUE(missingImage);

    // The live filters sit at the top level of the answer, whereas the movie and series filters
    // are wrapped in "data".
    const auto filters = get(api("/live-tv/filters")).body;
    ASSERT_GE(filters["countries"].size(), 5u);
    for (const auto &c : filters["countries"]) {
        EXPECT_TRUE(c["code"].is_string());
        EXPECT_TRUE(c["name"].is_string());
        EXPECT_TRUE(c["flag"].is_string());
    }
}

TEST(Catalogue, PagingArithmetic)
{
    struct Case
    {
        std::string query;
        int page;
        std::size_t items;
        int totalPages;
        int total;
    };
    // 190 channels at 60 a page need 4 pages, and the last holds 190 - 180 = 10. A page past the
    // end is a normal answer with no items. No match at all still counts as 1 page. Values that
    // are not numbers fall back to page 1 and 30 items, so 96 movies make 4 pages.
    const std::vector<Case> cases = {
        {"/live-tv?country=BD&per_page=60&page=1", 1, 60, 4, 190},
        {"/live-tv?country=BD&per_page=60&page=3", 3, 60, 4, 190},
        {"/live-tv?country=BD&per_page=60&page=4", 4, 10, 4, 190},
        {"/live-tv?country=BD&per_page=60&page=5", 5, 0, 4, 190},
        {"/live-tv?country=BD&page=7&per_page=30", 7, 10, 7, 190},
        {"/live-tv?country=ZZ&per_page=60", 1, 0, 1, 0},
        {"/catalog/movies?page=2&per_page=30&sort=popular", 2, 30, 4, 96},
        {"/catalog/movies?page=abc&per_page=xyz", 1, 30, 4, 96},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const auto r = get(api(c.query));
        expectPage(r);
        // The requested page is echoed even when it lies past the end: page 5 of 4 answers 5.
        EXPECT_EQ(r.body["page"], c.page);
        EXPECT_EQ(r.body["data"].size(), c.items);
        EXPECT_EQ(r.body["total_pages"], c.totalPages);
        EXPECT_EQ(r.body["total"], c.total);
    }
    // The pages of a country are disjoint and together list all of it.
    std::set<std::int64_t> ids;
    for (int page = 1; page <= 4; ++page) {
        const auto reply = get(api("/live-tv?country=BD&per_page=60&page=" + std::to_string(page)));
        for (const auto &ch : reply.body["data"]) {
            EXPECT_EQ(ch["country_code"], "BD");
            ids.insert(ch["id"].get<std::int64_t>());
        }
    }
    // The pages hold 60 + 60 + 60 + 10 entries, so a channel listed on two of them would leave
    // fewer than 190 distinct ids.
    EXPECT_EQ(ids.size(), 190u);
}

TEST(Catalogue, FiltersNarrowTheArchives)
{
    const auto movieChoices = get(api("/movies/filters"));
    ASSERT_EQ(movieChoices.status, 200);
    const auto &data = movieChoices.body["data"];
    ASSERT_TRUE(data["years"].is_array() && data["genres"].is_array() &&
                data["statuses"].is_array());
    ASSERT_FALSE(data["years"].empty());
    EXPECT_TRUE(data["years"][0].is_number_integer());

    // The filter value comes from the server's own choices, so an offered choice that finds
    // nothing fails the test. It is encoded because it goes into a query string.
    const std::string genre = data["genres"][0];
    const auto byGenre = get(api("/catalog/movies?per_page=100&sort=title&genre=" + encode(genre)));
    ASSERT_FALSE(byGenre.body["data"].empty());
    // Searches within the string instead of comparing it, since a movie can list several genres
    // joined together.
    for (const auto &m : byGenre.body["data"])
        EXPECT_NE(m["genre"].get<std::string>().find(genre), std::string::npos) << m.dump();

    const int year = data["years"][0];
    const auto byYear = get(api("/catalog/movies?per_page=100&year=" + std::to_string(year)));
    ASSERT_FALSE(byYear.body["data"].empty());
    for (const auto &m : byYear.body["data"])
        EXPECT_EQ(m["year"], year);

    // The series choices are read in the same way, but the status must match exactly because a
    // series has just one.
    const auto seriesChoices = get(api("/tv/filters")).body["data"];
    ASSERT_FALSE(seriesChoices["statuses"].empty());
    const std::string status = seriesChoices["statuses"][0];
    const auto byStatus = get(api("/tv/archive?page=1&per_page=30&status=" + encode(status)));
    ASSERT_FALSE(byStatus.body["data"].empty());
    for (const auto &s : byStatus.body["data"])
        EXPECT_EQ(s["status"], status);

    const auto live = get(api("/live-tv/filters")).body;
    // A category is requested by its id but appears on a channel by its name, so both fields are
    // needed. Adding the country shows that the two filters apply together.
    const auto category = live["categories"][1];
    const auto byCategory = get(api("/live-tv?per_page=100&country=US&category=" +
                                    std::to_string(category["id"].get<int>())));
    ASSERT_FALSE(byCategory.body["data"].empty());
    for (const auto &ch : byCategory.body["data"]) {
        EXPECT_EQ(ch["primary_category"], category["name"]);
        EXPECT_EQ(ch["country_code"], "US");
    }

    // Sorting by title orders the page.
    const auto sorted = get(api("/catalog/movies?per_page=100&sort=title")).body["data"];
    // Both titles are lowered before comparing, so the expected order ignores case. Equal
    // neighbours are allowed.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        std::string a = sorted[i - 1]["title"], b = sorted[i]["title"];
        std::transform(a.begin(), a.end(), a.begin(), ::tolower);
        std::transform(b.begin(), b.end(), b.begin(), ::tolower);
        EXPECT_LE(a, b);
    }
}

TEST(Catalogue, SearchFindsTitlesAndTreatsQueryTextAsText)
{
    // Searching for a full title must put that title first, not merely somewhere in the results.
    // For channels only a non-empty result is required.
    const std::string title = get(api("/movies?per_page=1")).body["data"][0]["title"];
    const auto found = get(api("/movies?per_page=60&q=" + encode(title)));
    ASSERT_FALSE(found.body["data"].empty());
    EXPECT_EQ(found.body["data"][0]["title"], title);

    const std::string channel = get(api("/live-tv?per_page=1")).body["data"][0]["name"];
    const auto channels = get(api("/live-tv?per_page=60&q=" + encode(channel)));
    ASSERT_FALSE(channels.body["data"].empty());

    // The percent sign and underscore are wildcards in an SQL LIKE pattern. If "%" were used as
    // one, /movies?q=% would return every movie, so the empty result shows it was matched as plain
    // text.
    for (const std::string hostile :
         {"'; DROP TABLE movies; --", "\" OR 1=1 --", "%", "_", "100%' OR '1'='1"}) {
        SCOPED_TRACE(hostile);
        // Two of these paths also carry SQL text in year and country. They must still answer with
        // a regular, empty page instead of an error.
        for (const char *path : {"/movies?q=", "/catalog/movies?sort=title&q=",
                                 "/tv/archive?year=1;DROP&q=", "/live-tv?country=BD'--&q="}) {
            const auto r = get(api(path + encode(hostile)));
            expectPage(r);
            EXPECT_TRUE(r.body["data"].empty()) << r.raw;
        }
    }
    EXPECT_EQ(get(api("/movies")).body["total"], 96) << "the table is intact";
}

TEST(Catalogue, MovieDetailHasPeople)
{
    const auto r = get(api("/movies/1"));
    ASSERT_EQ(r.status, 200) << r.raw;
    const auto &data = r.body["data"];
    EXPECT_EQ(data["id"], 1);
    ASSERT_EQ(data["people"].size(), 30u) << "one title has a long cast";
    // A cast member may lack the "character" key altogether. At least one must do so here, so that
    // clients are tested against its absence.
    bool castWithoutCharacter = false;
    for (const auto &p : data["people"]) {
        EXPECT_TRUE(p["id"].is_number_integer());
        EXPECT_TRUE(p["name"].is_string());
        EXPECT_TRUE(p["profile_url"].is_string());
        EXPECT_TRUE(p["role"].is_string());
        castWithoutCharacter |= p["role"] == "Cast" && !p.contains("character");
    }
    EXPECT_TRUE(castWithoutCharacter);
}

TEST(Catalogue, SeriesDetailListsSeasonsAndEpisodes)
{
    // Each counter stands for one odd shape the sample has to contain: episodes without sources,
    // seasons with null or empty episode lists, and series with nothing to play. All are summed
    // over the whole series list and must end above zero.
    int zeroSources = 0, playable = 0, nullEpisodes = 0, emptyEpisodes = 0, unplayableSeries = 0;
    const auto list = get(api("/tv"));
    for (const auto &item : list.body["data"]) {
        const auto r = get(api("/tv/" + std::to_string(item["id"].get<int>())));
        ASSERT_EQ(r.status, 200);
        const auto &seasons = r.body["data"]["season_list"];
        ASSERT_GE(seasons.size(), 2u);
        int seriesPlayable = 0;
        for (const auto &season : seasons) {
            EXPECT_TRUE(season["name"].is_string());
            // Null and an empty array are different cases and are counted apart. A null season has
            // nothing to iterate, so it is skipped here.
            if (season["episodes"].is_null()) {
                ++nullEpisodes;
                continue;
            }
            emptyEpisodes += season["episodes"].empty() ? 1 : 0;
            for (const auto &e : season["episodes"]) {
                for (const char *key : {"id", "episode_number", "source_count"})
                    EXPECT_TRUE(e[key].is_number_integer()) << key;
                for (const char *key : {"title", "overview", "still_url"})
                    EXPECT_TRUE(e[key].is_string()) << key;
                (e["source_count"] == 0 ? zeroSources : playable)++;
                seriesPlayable += e["source_count"].get<int>() > 0 ? 1 : 0;
            }
        }
        // Null and empty seasons add nothing to seriesPlayable, so a series made up only of those
        // also counts as unplayable.
        unplayableSeries += seriesPlayable == 0 ? 1 : 0;
    }
    EXPECT_GT(playable, 0);
    EXPECT_GT(zeroSources, 0);
    EXPECT_GT(nullEpisodes, 0);
    EXPECT_GT(emptyEpisodes, 0);
    EXPECT_GT(unplayableSeries, 0);
}

TEST(Catalogue, PersonCreditsInAndOutOfTheLibrary)
{
    bool local = false, external = false, tv = false;
    // Stops as soon as all three kinds of credit have been seen, so how many people are read
    // depends on the sample. Each id that is reached must exist.
    for (int id = 3001; id < 3040 && !(local && external && tv); ++id) {
        const auto r = get(api("/people/" + std::to_string(id)));
        ASSERT_EQ(r.status, 200);
        const auto &data = r.body["data"];
        for (const char *key : {"name", "profile_url", "known_for", "biography"})
            EXPECT_TRUE(data[key].is_string()) << key;
        for (const auto &c : data["credits"]) {
            EXPECT_TRUE(c["title"].is_string());
            EXPECT_TRUE(c["year"].is_number_integer());
            EXPECT_TRUE(c["rating"].is_number());
            // The presence of local_id is what marks a credit as part of the library, and its
            // detail address must then answer. The media type decides which route the id belongs
            // to. Credits without the key are titles the library does not hold.
            if (c.contains("local_id")) {
                local = true;
                const auto path = c["media_type"] == "tv" ? "/tv/" : "/movies/";
                EXPECT_EQ(get(api(path + std::to_string(c["local_id"].get<int>()))).status, 200)
                    << c.dump();
            } else {
                external = true;
            }
            tv |= c["media_type"] == "tv";
        }
    }
    EXPECT_TRUE(local);
    EXPECT_TRUE(external);
    EXPECT_TRUE(tv);
}

TEST(Catalogue, UnknownAndMalformedAddressesAnswerWithTheEnvelope)
{
    // Covers unknown ids, ids that are not numbers, and unknown routes inside and outside the API.
    // "12x" must not be read as 12. The /images/missing/ address is of the kind the catalogue
    // hands out for some posters, so clients do meet this 404.
    for (const char *path :
         {"/api/v1/movies/999999", "/api/v1/tv/1", "/api/v1/people/1", "/api/v1/movies/abc",
          "/api/v1/tv/12x", "/api/v1/nothing-here", "/elsewhere", "/images/poster/movie-999999.jpg",
          "/images/missing/movie-7.jpg", "/__control/nothing"}) {
        SCOPED_TRACE(path);
        expectEnvelope(get(path), 404);
    }
}

} // namespace
} // namespace quillar::server::test
