/*
 * Ties bearer tokens, passwords and accounts together for the route groups, using the database and
 * libsodium. issueToken hands out a random token and stores only its hash, so a later lookup
 * hashes the token it is given and joins that row to its user. requireMember builds on
 * requireUser, and that on userForToken; the two require methods write the error answer
 * themselves, so a caller only has to return when they give nothing. Argon2 work draws on one
 * shared set of slots. The database pointer must be set before any method that looks up or stores
 * something is called.
 */
#include "ServiceContext.h"

#include "Http.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sodium.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillar::server {

using nlohmann::json;

namespace {

std::string toHex(const unsigned char *data, std::size_t size)
{
    // sodium_bin2hex also writes a closing NUL, so the buffer needs one character more than the
    // digits: 32 bytes take 65, cut back to 64 below.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.resize(size * 2);
    return hex;
}

// Tokens are stored only as their BLAKE2b hash.
std::string tokenHash(const std::string &token)
{
    unsigned char hash[32];
    // No key and no salt go in, so a token gives the same hash each time and can be found by plain
    // equality in SQL.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(token.data()),
                       token.size(), nullptr, 0);
    return toHex(hash, sizeof hash);
}

// The order here must match the column numbers in userFromRow, and each query using it must give
// the users table the alias u.
constexpr const char *kUserColumns =
    "u.id, u.name, u.email, u.role, u.country_code, u.membership_plan, u.membership_since, "
    "u.created_at";

// Reads the current row by position, so call it only after step() has returned true.
User userFromRow(Statement &st)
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

} // namespace

// An empty country or plan is sent as JSON null, not as an empty string. The plan alone decides
// whether there is a membership; its status is then fixed as active, since no end date is kept.
json User::toJson() const
{
    json j = {
        {"id", id}, {"name", name}, {"email", email}, {"role", role}, {"created_at", createdAt}};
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

// Each thread has its own slot, which keeps its value until it is replaced, reset or the thread
// ends. A stall left set would still be there for the next response written on that thread.
std::optional<Stall> &currentStall()
{
    thread_local std::optional<Stall> stall;
    return stall;
}

// Gives two digits per byte: randomHex(32) is 64 characters long.
std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return toHex(buffer.data(), buffer.size());
}

namespace {

// The result holds the salt and cost settings as well as the hash, so checking needs nothing else
// stored. The salt is new on each call, so equal passwords give different strings. Callers hold a
// slot, because this takes none itself.
std::string argon2(const std::string &password)
{
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return hash;
}

} // namespace

// options is declared first and so is built first; the other members read from it because o has
// been moved from by then. The clamp keeps the semaphore within its maximum of 64 and above 0,
// where each acquire would wait forever.
ServiceContext::ServiceContext(ServiceOptions o)
    : options(std::move(o)), requestLog(options.requestLogEntries, options.requestLogBytes),
      pollSteps(options.pollSteps),
      addressFailures(options.failedLoginsPerAddress,
                      std::chrono::seconds(options.failedLoginWindowSeconds)),
      accountFailures(options.failedLoginsPerAccount,
                      std::chrono::seconds(options.failedLoginWindowSeconds)),
      m_hashSlots(std::clamp(options.passwordHashSlots, 1, 64))
{}

// Waits for a free slot and keeps it until the hash is made. Don't call it while holding a
// PasswordSlot: with a single slot the thread would wait for itself.
std::string ServiceContext::hashPassword(const std::string &password)
{
    const auto slot = passwordSlot();
    return argon2(password);
}

// The unnamed slot parameter only makes the caller show that it holds one. For the same reason the
// dummy hash is made with argon2 directly, as hashPassword would ask for a second slot.
bool ServiceContext::verifyPassword(const PasswordSlot &, const std::optional<std::string> &hash,
                                    const std::string &password)
{
    // Made once, from a random password nobody knows.
    std::call_once(m_dummyMade, [this] { m_dummyHash = argon2(randomHex(16)); });
    const std::string &stored = hash ? *hash : m_dummyHash;
    const bool match =
        crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
    // Without a stored hash the answer is false whatever the comparison gave.
    return hash && match;
}

// Sleeps in steps of at most 20 ms, so a stop is noticed after about one step. The end may be
// overshot by part of a step: 50 ms takes three steps, about 60 ms. Zero or less returns at once.
bool ServiceContext::sleepFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
    return !stopping;
}

std::optional<User> ServiceContext::userForToken(const std::string &token)
{
    // Issued tokens are 64 characters, so an overlong one is turned away before any hashing or
    // database work.
    if (token.empty() || token.size() > 200)
        return std::nullopt;
    // Declared before the statement so that it is destroyed after it: the lock still holds while
    // the statement is cleaned up.
    auto guard = db->lock();
    auto st = db->prepare(std::string("SELECT ") + kUserColumns +
                          " FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?");
    st.bind(1, tokenHash(token));
    if (!st.step())
        return std::nullopt;
    return userFromRow(st);
}

std::optional<User> ServiceContext::userById(std::int64_t id)
{
    auto guard = db->lock();
    auto st = db->prepare(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.id = ?");
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    return userFromRow(st);
}

std::optional<User> ServiceContext::requireUser(const httplib::Request &req, httplib::Response &res)
{
    auto user = userForToken(bearerToken(req));
    if (!user)
        sendError(res, 401, "unauthenticated", "Please sign in to continue.");
    return user;
}

std::optional<User> ServiceContext::requireMember(const httplib::Request &req,
                                                  httplib::Response &res)
{
    auto user = requireUser(req, res);
    // Admins pass without a plan. Someone not signed in has already been answered with 401, so the
    // 403 goes only to known accounts.
    if (user && user->membershipPlan.empty() && user->role != "admin") {
        sendError(res, 403, "membership_required",
                  "An active membership is required for playback.");
        return std::nullopt;
    }
    return user;
}

std::string ServiceContext::issueToken(std::int64_t userId)
{
    // The clear token exists only here and in the caller's hands; it can't be read back from the
    // table. Earlier tokens of the user stay valid.
    std::string token = randomHex(32);
    auto guard = db->lock();
    auto st = db->prepare("INSERT INTO tokens(token_hash, user_id) VALUES(?, ?)");
    st.bind(1, tokenHash(token)).bind(2, userId);
    st.run();
    return token;
}

bool ServiceContext::revokeToken(const std::string &token)
{
    // Tells an unknown token from a known one before the delete, and runs before this method takes
    // the lock because userForToken takes it too.
    if (!userForToken(token))
        return false;
    auto guard = db->lock();
    auto st = db->prepare("DELETE FROM tokens WHERE token_hash = ?");
    st.bind(1, tokenHash(token));
    st.run();
    return true;
}

std::int64_t ServiceContext::createUser(const std::string &name, const std::string &email,
                                        const std::string &password, const std::string &country,
                                        bool member, const std::string &role)
{
    // Hashed before the lock is taken, so that a slow Argon2 run, or the wait for a slot, doesn't
    // hold up other database users.
    const std::string hash = hashPassword(password);
    auto guard = db->lock();
    auto st = db->prepare(
        "INSERT INTO users(name, email, password_hash, role, country_code, membership_plan, "
        "membership_since) VALUES(?, ?, ?, ?, ?, ?, CASE WHEN ? THEN "
        "strftime('%Y-%m-%dT%H:%M:%SZ','now') END)");
    st.bind(1, name).bind(2, email).bind(3, hash).bind(4, role);
    st.bind(5, country.empty() ? SqlValue(nullptr) : SqlValue(country));
    st.bind(6, member ? SqlValue(std::string("demo")) : SqlValue(nullptr));
    // Feeds the CASE: 1 stores the current UTC time, while 0 gives NULL because there is no ELSE.
    st.bind(7, std::int64_t{member ? 1 : 0});
    st.run();
    // Read while the lock is still held, so another insert made under it can't change the id
    // first.
    return db->lastInsertId();
}

void ServiceContext::seedDemoUser()
{
    // An existing account with this address is left as it is, so a repeated call adds no second
    // one.
    if (db->scalar("SELECT COUNT(*) FROM users WHERE email = ?",
                   {std::string("demo@quillar.local")})
            .value_or(0) > 0)
        return;
    createUser("Demo Viewer", "demo@quillar.local", "quillar-demo", "BD", true);
}

bool ServiceContext::channelExists(std::int64_t id)
{
    auto guard = db->lock();
    return db->scalar("SELECT id FROM channels WHERE id = ?", {id}).has_value();
}

} // namespace quillar::server
