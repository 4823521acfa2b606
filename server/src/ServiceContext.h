#pragma once

// What every route group of the service shares: the options, the database,
// the fault table, the request log and the accounts behind tokens.

#include "Database.h"
#include "Faults.h"
#include "Service.h"
#include "Throttle.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

namespace quillar::server {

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

    nlohmann::json toJson() const;
};

// The fault, if any, that stalls the response being written on this thread.
struct Stall
{
    std::int64_t afterBytes = 0;
    int ms = 0;
};
std::optional<Stall> &currentStall();

struct ServiceContext
{
    explicit ServiceContext(ServiceOptions o);

    ServiceOptions options;
    std::unique_ptr<Database> db;
    FaultTable faults;
    RequestLog requestLog;
    std::atomic<int> pollSteps;
    std::atomic<bool> stopping{false};
    std::atomic<bool> mediaGenerated{false};
    int boundPort = -1;
    std::vector<std::string> hosts; // "host:port" names of this service, set when bound
    std::string origin;             // what the service's own addresses start with

    // Failed password checks, by client address and by account.
    FailureThrottle addressFailures;
    FailureThrottle accountFailures;

    bool realisticMedia() const { return options.mediaProfile == "realistic"; }
    std::filesystem::path mediaDir() const
    {
        return options.dataDir / (realisticMedia() ? "media-realistic" : "media");
    }
    std::filesystem::path imageDir() const
    {
        return options.dataDir / (realisticMedia() ? "images-realistic" : "images");
    }
    // Waits, but wakes early when the service stops; false then.
    bool sleepFor(int ms);

    std::optional<User> userForToken(const std::string &token);
    std::optional<User> userById(std::int64_t id);
    // Answers 401 and returns nothing unless the request carries a valid token.
    std::optional<User> requireUser(const httplib::Request &req, httplib::Response &res);
    // As requireUser, and answers 403 unless the user has a membership.
    std::optional<User> requireMember(const httplib::Request &req, httplib::Response &res);
    std::string issueToken(std::int64_t userId);
    // Revokes a token; false when it named no account.
    bool revokeToken(const std::string &token);
    // Argon2id, with only a few hashes running at once: each takes 64 MiB.
    std::string hashPassword(const std::string &password);
    // One of the few Argon2 runs allowed at once, held for a scope.
    class PasswordSlot
    {
    public:
        explicit PasswordSlot(std::counting_semaphore<64> &slots) : m_slots(slots)
        {
            m_slots.acquire();
        }
        ~PasswordSlot() { m_slots.release(); }
        PasswordSlot(const PasswordSlot &) = delete;
        PasswordSlot &operator=(const PasswordSlot &) = delete;

    private:
        std::counting_semaphore<64> &m_slots;
    };
    PasswordSlot passwordSlot() { return PasswordSlot(m_hashSlots); }
    // Checks a password against a stored hash; with no hash (an unknown
    // account) against a dummy one, so that both take the same time. Needs a slot.
    bool verifyPassword(const PasswordSlot &slot, const std::optional<std::string> &hash,
                        const std::string &password);
    std::int64_t createUser(const std::string &name, const std::string &email,
                            const std::string &password, const std::string &country, bool member,
                            const std::string &role = "user");
    void seedDemoUser();

    bool channelExists(std::int64_t id);

private:
    std::counting_semaphore<64> m_hashSlots;
    std::once_flag m_dummyMade;
    std::string m_dummyHash;
};

std::string randomHex(std::size_t bytes);

} // namespace quillar::server
