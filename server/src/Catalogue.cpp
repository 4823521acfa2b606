/*
 * Creates the SQLite tables and fills them with an invented catalogue of movies, series, people
 * and channels. The entry point compares a stored version with the built-in one and, when they
 * differ, rebuilds the catalogue tables in one transaction, while the user tables are only created
 * if absent. One random generator is passed by reference through all the helpers, so each draw
 * depends on how many came before it: adding, removing or moving one changes the rows that follow.
 * People are numbered and written before titles because the credits refer to their ids. Irregular
 * cases, such as absent pictures or empty seasons, mostly hang on the row index or id instead of a
 * draw.
 */
#include "Catalogue.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quillar::server {
namespace {

// Bump when the generated catalogue changes; the tables are then rebuilt.
constexpr const char *kCatalogueVersion = "7";

// This runs at every start, and IF NOT EXISTS keeps the rows already there. It also means that a
// column added here does not reach a table that exists. my_list has no foreign key to movies or
// series, since those tables are dropped on a rebuild; its primary key allows a title once per
// user.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'user',
  country_code TEXT,
  membership_plan TEXT,
  membership_since TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')));
CREATE TABLE IF NOT EXISTS tokens(
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')));
CREATE TABLE IF NOT EXISTS my_list(
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  content_id INTEGER NOT NULL,
  added_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  PRIMARY KEY(user_id, content_type, content_id));
)sql";

// Tables are dropped before they are created, so a column change here takes effect with the next
// version bump. No catalogue table declares a foreign key, which leaves the order of the drops
// free. episodes_null tells a season whose episode list is null from one whose list is merely
// empty.
constexpr const char *kCatalogueSchema = R"sql(
DROP TABLE IF EXISTS movies; DROP TABLE IF EXISTS series; DROP TABLE IF EXISTS seasons;
DROP TABLE IF EXISTS episodes; DROP TABLE IF EXISTS people; DROP TABLE IF EXISTS title_people;
DROP TABLE IF EXISTS external_credits; DROP TABLE IF EXISTS countries; DROP TABLE IF EXISTS categories;
DROP TABLE IF EXISTS channels;
CREATE TABLE movies(id INTEGER PRIMARY KEY, title TEXT NOT NULL, year INTEGER, genre TEXT, overview TEXT,
  rating REAL, popularity INTEGER, added INTEGER, runtime INTEGER, poster TEXT, backdrop TEXT);
CREATE TABLE series(id INTEGER PRIMARY KEY, name TEXT NOT NULL, year INTEGER, genre TEXT, overview TEXT,
  rating REAL, popularity INTEGER, added INTEGER, status TEXT, poster TEXT, backdrop TEXT);
CREATE TABLE seasons(id INTEGER PRIMARY KEY, series_id INTEGER NOT NULL, number INTEGER, name TEXT,
  episodes_null INTEGER NOT NULL DEFAULT 0);
CREATE TABLE episodes(id INTEGER PRIMARY KEY, season_id INTEGER NOT NULL, number INTEGER, title TEXT,
  overview TEXT, still TEXT, source_count INTEGER NOT NULL);
CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT NOT NULL, known_for TEXT, biography TEXT, profile TEXT);
CREATE TABLE title_people(media_type TEXT NOT NULL, title_id INTEGER NOT NULL, person_id INTEGER NOT NULL,
  role TEXT NOT NULL, character TEXT, ord INTEGER NOT NULL);
CREATE TABLE external_credits(person_id INTEGER NOT NULL, title TEXT NOT NULL, year INTEGER, rating REAL,
  media_type TEXT NOT NULL, poster TEXT, ord INTEGER NOT NULL);
CREATE TABLE countries(code TEXT PRIMARY KEY, name TEXT NOT NULL, flag TEXT NOT NULL, ord INTEGER NOT NULL);
CREATE TABLE categories(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE channels(id INTEGER PRIMARY KEY, name TEXT NOT NULL, country_code TEXT NOT NULL,
  category_id INTEGER NOT NULL, quality TEXT, logo TEXT);
CREATE INDEX title_people_title ON title_people(media_type, title_id);
CREATE INDEX title_people_person ON title_people(person_id);
CREATE INDEX channels_country ON channels(country_code);
CREATE INDEX episodes_season ON episodes(season_id);
)sql";

// A small deterministic generator (splitmix64): the catalogue is the same
// on every machine and every start.
class Random
{
public:
    // The seed is the only input, so equal seeds give equal sequences.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // Each call moves the state on by a fixed odd step and then scrambles a copy of it. The
    // unsigned arithmetic wraps modulo 2^64, which the algorithm relies on.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int between(int low, int high)
    {
        // Both ends are included: between(2, 3) takes the draw modulo 2 and adds 0 or 1 to 2.
        // `high` must not be below `low`; with high == low - 1 the divisor would be zero.
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    template<typename T, std::size_t N> const T &pick(const std::array<T, N> &items)
    {
        // The array's length is the divisor, so adding an entry to a list changes what later picks
        // return, even for the old entries.
        return items[next() % N];
    }

private:
    std::uint64_t m_state;
};

// Order and length of the lists given to pick shape the generated rows. After editing one, raise
// kCatalogueVersion, or existing databases keep the old catalogue.
constexpr std::array<const char *, 34> kSyllables = {
    "ka",  "lo",  "ven", "dra", "mir", "sel", "tho", "quen", "ra",  "vi", "zor", "el",
    "an",  "mar", "tis", "bel", "cor", "dun", "fa",  "gal",  "hes", "ix", "jor", "lum",
    "nev", "os",  "pra", "rin", "sav", "tam", "ul",  "wen",  "yor", "esk"};
constexpr std::array<const char *, 24> kNouns = {
    "Harbor",   "Lantern", "Meridian", "Orchard", "Cipher",     "Tide",  "Ember",   "Compass",
    "Frontier", "Archive", "Garden",   "Signal",  "Citadel",    "Echo",  "Voyage",  "Mirror",
    "Summit",   "Canyon",  "Letters",  "Winter",  "Lighthouse", "Atlas", "Current", "Glass"};
constexpr std::array<const char *, 16> kGenres = {
    "Action",          "Adventure", "Animation", "Comedy", "Crime",   "Documentary",
    "Drama",           "Family",    "Fantasy",   "Horror", "Mystery", "Romance",
    "Science Fiction", "Thriller",  "War",       "Western"};
// Chosen by series index and not by a draw: with 24 series, each status occurs six times.
constexpr std::array<const char *, 4> kStatuses = {"Returning Series", "Ended", "Canceled",
                                                   "In Production"};
constexpr std::array<const char *, 8> kCategories = {
    "News", "Sports", "Movies", "Kids", "Music", "Documentary", "Entertainment", "Lifestyle"};
// Runs parallel to kCategories: one index picks the word in the channel's name and its category,
// so both lists need the same length and order.
constexpr std::array<const char *, 8> kChannelWords = {"News",  "Sport",     "Cinema", "Kids",
                                                       "Beats", "Discovery", "Plus",   "Living"};
constexpr std::array<const char *, 6> kRoles = {"Director", "Writer", "Producer",
                                                "Composer", "Editor", "Cinematographer"};
constexpr std::array<const char *, 10> kPlaces = {
    "a coastal town",       "a mountain observatory", "an old archive",      "a floating city",
    "the northern islands", "a desert railway",       "a forgotten orchard", "the harbour district",
    "a winter carnival",    "an underground library"};
constexpr std::array<const char *, 10> kDeeds = {"uncovers a secret that binds two families",
                                                 "races against a storm to deliver a message",
                                                 "must decide whom to trust",
                                                 "chases a rumour across the border",
                                                 "rebuilds a life one letter at a time",
                                                 "finds a map that should not exist",
                                                 "leads an unlikely crew on one last job",
                                                 "hears a signal nobody else can hear",
                                                 "returns home to settle an old debt",
                                                 "teaches a stubborn town to sing again"};

struct Country
{
    // Must consist of capital letters A to Z, because flagFor computes the flag from their
    // distance to 'A'.
    const char *code;
    const char *name;
    // How many channels generate() creates for this country.
    int channels;
};
// One country holds more than three pages of 60 channels.
constexpr std::array<Country, 6> kCountries = {{{"BD", "Bangladesh", 190},
                                                {"US", "United States", 40},
                                                {"GB", "United Kingdom", 35},
                                                {"IN", "India", 30},
                                                {"DE", "Germany", 15},
                                                {"FR", "France", 10}}};

// Changes a first letter from a to z only; an empty word or any other first character passes
// through unchanged.
std::string capitalised(std::string word)
{
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// Joins two or three syllables, which may repeat: "ka" and "ven" become "Kaven".
std::string properName(Random &rng)
{
    std::string word;
    const int parts = rng.between(2, 3);
    for (int i = 0; i < parts; ++i)
        word += rng.pick(kSyllables);
    return capitalised(word);
}

// `used` is shared by movies, series, episodes and outside credits, so a title occurs once in the
// whole catalogue. The loop has no limit and relies on the patterns leaving enough unused
// combinations.
std::string inventTitle(Random &rng, std::set<std::string> &used)
{
    for (;;) {
        std::string title;
        switch (rng.between(0, 4)) {
        case 0:
            title = std::string("The ") + rng.pick(kNouns) + " of " + properName(rng);
            break;
        case 1:
            title = properName(rng) + " " + rng.pick(kNouns);
            break;
        case 2:
            title = properName(rng);
            break;
        case 3:
            title = "Beyond " + properName(rng);
            break;
        default:
            title = properName(rng) + "'s " + rng.pick(kNouns);
            break;
        }
        // insert() reports false for a title already taken; the next round then draws a new
        // pattern as well as new words.
        if (used.insert(title).second)
            return title;
    }
}

std::string genreFor(Random &rng)
{
    std::string first = rng.pick(kGenres);
    // Two of the three possible draws end here with a single genre; the third adds a second one.
    if (rng.between(0, 2) != 0)
        return first;
    std::string second = rng.pick(kGenres);
    // Repeats the draw until the genres differ, so "Drama · Drama" cannot occur.
    while (second == first)
        second = rng.pick(kGenres);
    // The routes split and search the genre column by this exact separator, spaces included.
    return first + " \xC2\xB7 " + second; // " · " joins genres
}

std::string overviewFor(Random &rng, const std::string &hero)
{
    return "In " + std::string(rng.pick(kPlaces)) + ", " + hero + " " + rng.pick(kDeeds) + ".";
}

double ratingFor(Random &rng)
{
    // Drawing whole tenths gives ratings from 5.0 to 9.2 with one decimal place.
    return rng.between(50, 92) / 10.0;
}

// A flag emoji is the country code written in regional indicator symbols.
std::string flagFor(const std::string &code)
{
    std::string flag;
    for (char c : code) {
        // 'A' maps to U+1F1E6 and the other letters follow in order. For 'B' the code point is
        // U+1F1E7, and the four lines below write it as the UTF-8 bytes F0 9F 87 A7.
        const unsigned cp = 0x1F1E6U + static_cast<unsigned>(c - 'A');
        flag += static_cast<char>(0xF0 | (cp >> 18));
        flag += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        flag += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        flag += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return flag;
}

// Values are bound by position, so their order must follow the question marks in `sql`.
void insert(Database &db, const char *sql, const std::vector<SqlValue> &values)
{
    auto st = db.prepare(sql);
    st.bindAll(values);
    st.run();
}

// Stores NULL and not an empty string when absent; the routes turn that NULL into a JSON null.
SqlValue maybe(bool present, std::string value)
{
    return present ? SqlValue(std::move(value)) : SqlValue(nullptr);
}

// Expects empty catalogue tables and a caller that holds the database lock and an open
// transaction. The fixed ids would collide with rows left from an earlier run.
void generate(Database &db)
{
    Random rng(0x51C0FFEEULL);
    std::set<std::string> usedTitles;

    // People first, so titles can credit them.
    constexpr int kPeople = 140;
    std::vector<std::string> personNames;
    for (int i = 0; i < kPeople; ++i) {
        const int id = kFirstPersonId + i;
        std::string name = properName(rng) + " " + properName(rng);
        personNames.push_back(name);
        std::string profile = "profile/person-" + std::to_string(id) + ".png";
        // The order of the tests matters where both hold: index 40 gives 4 modulo 9 and 7 modulo
        // 11, and ends up without a picture.
        if (i % 9 == 4)
            profile.clear(); // no picture at all
        else if (i % 11 == 7)
            profile =
                "missing/person-" + std::to_string(id) + ".png"; // a picture that cannot be loaded
        // Only every fourth person causes a draw here, as the other branch of the conditional is
        // not evaluated.
        const std::string knownFor = i % 4 == 0 ? std::string(rng.pick(kRoles)) : "Acting";
        // A braced list is evaluated from left to right, so draws in separate values happen in the
        // order written.
        insert(db, "INSERT INTO people(id,name,known_for,biography,profile) VALUES(?,?,?,?,?)",
               {std::int64_t{id}, name, knownFor,
                name + " grew up in " + rng.pick(kPlaces) +
                    " and has worked on stage and screen for many years.",
                profile});
        const int external = rng.between(0, 4);
        for (int k = 0; k < external; ++k) {
            std::string title = inventTitle(rng, usedTitles);
            const bool tv = rng.between(0, 2) == 0;
            // Only the third credit has no poster. The number in the path is unique because k
            // stays below 10: person 3001 with k = 1 gives 30011.
            std::string poster = k % 3 == 2
                                     ? std::string()
                                     : "missing/credit-" + std::to_string(id * 10 + k) + ".jpg";
            insert(
                db,
                "INSERT INTO external_credits(person_id,title,year,rating,media_type,poster,ord) "
                "VALUES(?,?,?,?,?,?,?)",
                {std::int64_t{id}, title, std::int64_t{rng.between(1970, 2024)}, ratingFor(rng),
                 std::string(tv ? "tv" : "movie"), poster, std::int64_t{100 + k}});
        }
    }

    // Writes `count` credits for one title, each for a different person. `count` must not exceed
    // kPeople, or the search for an unused person would never end.
    auto credit = [&](const char *mediaType, int titleId, int count) {
        std::set<int> chosen;
        for (int ord = 0; ord < count; ++ord) {
            int person = rng.between(0, kPeople - 1);
            while (!chosen.insert(person).second)
                person = rng.between(0, kPeople - 1);
            // With 6 people, position 0 is the director, position 5 gets a random crew role and 1
            // to 4 are cast. With 4 people, all but the director are cast.
            const bool crew = ord == 0 || (ord == count - 1 && count > 4);
            std::string role = crew ? (ord == 0 ? "Director" : rng.pick(kRoles)) : "Cast";
            SqlValue character = nullptr;
            // Cast at positions 3, 8, 13 and so on keep a NULL character, as crew do; the routes
            // then leave the key out.
            if (!crew && ord % 5 != 3)
                character = properName(rng);
            insert(db,
                   "INSERT INTO title_people(media_type,title_id,person_id,role,character,ord) "
                   "VALUES(?,?,?,?,?,?)",
                   {std::string(mediaType), std::int64_t{titleId},
                    std::int64_t{kFirstPersonId + person}, role, character, std::int64_t{ord}});
        }
    };

    constexpr int kMovies = 96;
    for (int i = 0; i < kMovies; ++i) {
        const int id = i + 1;
        std::string title = inventTitle(rng, usedTitles);
        // Indexes 11, 34, 57 and 80 get an empty genre, which the filter list later skips.
        const std::string genre = i % 23 == 11 ? std::string() : genreFor(rng);
        const std::string hero = properName(rng);
        // The different divisors spread the picture cases so that they overlap only now and then.
        // Index 77 meets both backdrop tests, and there maybe() stores NULL.
        const bool posterMissing = i % 13 == 6;
        const bool noBackdrop = i % 5 == 2;
        const bool backdropMissing = i % 17 == 9;
        insert(
            db,
            "INSERT INTO "
            "movies(id,title,year,genre,overview,rating,popularity,added,runtime,poster,backdrop) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?)",
            {std::int64_t{id}, title, std::int64_t{rng.between(1978, 2024)}, genre,
             overviewFor(rng, hero), ratingFor(rng), std::int64_t{rng.between(1, 100000)},
             std::int64_t{rng.between(1, 100000)}, std::int64_t{rng.between(80, 160)},
             (posterMissing ? "missing/movie-" : "poster/movie-") + std::to_string(id) + ".jpg",
             maybe(!noBackdrop, (backdropMissing ? "missing/movie-" : "backdrop/movie-") +
                                    std::to_string(id) + ".jpg")});
        // The first movie gets a long list of 30 people, the others 3 to 8.
        credit("movie", id, i == 0 ? 30 : rng.between(3, 8));
    }

    constexpr int kSeries = 24;
    // Season and episode ids run on across all series and are not reset, which keeps them unique
    // as primary keys.
    int seasonId = 1;
    int episodeId = kFirstEpisodeId;
    for (int i = 0; i < kSeries; ++i) {
        const int id = kFirstSeriesId + i;
        std::string name = inventTitle(rng, usedTitles);
        insert(db,
               "INSERT INTO "
               "series(id,name,year,genre,overview,rating,popularity,added,status,poster,backdrop) "
               "VALUES(?,?,?,?,?,?,?,?,?,?,?)",
               {std::int64_t{id}, name, std::int64_t{rng.between(1995, 2024)}, genreFor(rng),
                overviewFor(rng, properName(rng)), ratingFor(rng),
                std::int64_t{rng.between(1, 100000)}, std::int64_t{rng.between(1, 100000)},
                std::string(kStatuses[static_cast<std::size_t>(i) % kStatuses.size()]),
                (i % 7 == 5 ? "missing/tv-" : "poster/tv-") + std::to_string(id) + ".jpg",
                maybe(i % 6 != 4, "backdrop/tv-" + std::to_string(id) + ".jpg")});
        credit("tv", id, rng.between(3, 7));
        const int seasons = rng.between(2, 4);
        for (int s = 1; s <= seasons; ++s, ++seasonId) {
            // The last season of a few series is announced without episodes:
            // null for some, an empty list for others.
            const bool announced = s == seasons && i % 5 == 3;
            // Announced seasons belong to series indexes 3, 8, 13, 18 and 23. The odd ones store 1
            // and are answered with null; 8 and 18 store 0 and, having no episode rows, are
            // answered with an empty list.
            insert(db,
                   "INSERT INTO seasons(id,series_id,number,name,episodes_null) VALUES(?,?,?,?,?)",
                   {std::int64_t{seasonId}, std::int64_t{id}, std::int64_t{s},
                    "Season " + std::to_string(s), std::int64_t{announced && i % 2 == 1 ? 1 : 0}});
            // seasonId still advances, because its increment stands in the loop header.
            if (announced)
                continue;
            const int episodes = rng.between(3, 6);
            for (int e = 1; e <= episodes; ++e, ++episodeId) {
                // Series 2 has no playable episode at all; elsewhere some
                // episodes are not available yet.
                int sources = rng.between(1, 2);
                // The number of sources is drawn first and then overwritten, so this rule does not
                // shift later draws. Episode 10006, for instance, leaves 3 modulo 7 and gets no
                // source.
                if (i == 2 || episodeId % 7 == 3)
                    sources = 0;
                insert(
                    db,
                    "INSERT INTO episodes(id,season_id,number,title,overview,still,source_count) "
                    "VALUES(?,?,?,?,?,?,?)",
                    {std::int64_t{episodeId}, std::int64_t{seasonId}, std::int64_t{e},
                     inventTitle(rng, usedTitles), overviewFor(rng, properName(rng)),
                     (episodeId % 10 == 4 ? "missing/episode-" : "still/episode-") +
                         std::to_string(episodeId) + ".jpg",
                     std::int64_t{sources}});
            }
        }
    }

    // Category ids are the list index plus one; the channel rows below add the same one.
    for (std::size_t c = 0; c < kCategories.size(); ++c)
        insert(db, "INSERT INTO categories(id,name) VALUES(?,?)",
               {static_cast<std::int64_t>(c + 1), std::string(kCategories[c])});
    // The six countries take 320 ids, 2001 to 2320. Channels must stay below kFirstPersonId, 3001,
    // for the id ranges not to overlap.
    int channelId = kFirstChannelId;
    for (std::size_t c = 0; c < kCountries.size(); ++c) {
        const auto &country = kCountries[c];
        // The position in kCountries is stored as `ord`, which sets the order in the channel
        // filters.
        insert(db, "INSERT INTO countries(code,name,flag,ord) VALUES(?,?,?,?)",
               {std::string(country.code), std::string(country.name), flagFor(country.code),
                static_cast<std::int64_t>(c)});
        for (int n = 0; n < country.channels; ++n, ++channelId) {
            const auto category =
                static_cast<std::size_t>(rng.between(0, static_cast<int>(kCategories.size()) - 1));
            std::string name = properName(rng) + " " + kChannelWords[category];
            if (n % 4 == 1)
                name += " " + std::to_string(rng.between(1, 24));
            SqlValue quality = nullptr; // some channels do not say
            // Quality follows the index: 0 is HD, 1 is FHD, 2 is SD, and 5 stays NULL.
            if (n % 6 != 5)
                quality = std::string(n % 3 == 0 ? "HD" : (n % 3 == 1 ? "FHD" : "SD"));
            insert(db,
                   "INSERT INTO channels(id,name,country_code,category_id,quality,logo) "
                   "VALUES(?,?,?,?,?,?)",
                   {std::int64_t{channelId}, name, std::string(country.code),
                    static_cast<std::int64_t>(category + 1), quality,
                    (channelId % 11 == 3 ? "missing/channel-" : "logo/channel-") +
                        std::to_string(channelId) + ".png"});
        }
    }
}

} // namespace

void prepareDatabase(Database &db)
{
    // Held until the function returns, so other code that takes this lock does not see a
    // half-built catalogue.
    auto guard = db.lock();
    // Has to come before the version query, because it creates the meta table that query reads.
    db.exec(kSchema);
    std::string version;
    {
        // The block ends the statement's life before the rebuild, as SQLite refuses to drop tables
        // while a read on the same connection is open. Without a row, `version` stays empty, which
        // counts as different.
        auto st = db.prepare("SELECT value FROM meta WHERE key = 'catalogue_version'");
        if (st.step())
            version = st.text(0);
    }
    // Tests for equality and not for age, so a database written by a newer build is rebuilt too.
    if (version == kCatalogueVersion)
        return;
    // SQLite can roll back table drops and creations as well, so a failure part-way leaves the old
    // catalogue in place. A single commit also keeps the many inserts fast.
    db.exec("BEGIN");
    try {
        db.exec(kCatalogueSchema);
        generate(db);
        // Written within the same transaction, so the stored version and the rows it describes
        // appear together.
        insert(db, "INSERT OR REPLACE INTO meta(key,value) VALUES('catalogue_version',?)",
               {std::string(kCatalogueVersion)});
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        // Rethrown so that the caller learns that the catalogue could not be built.
        throw;
    }
}

} // namespace quillar::server
