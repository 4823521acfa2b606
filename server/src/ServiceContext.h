#pragma once

// What every route group of the service shares: the options, the database,
// the fault table, the request log and the accounts behind tokens.

#include "Database.h"
#include "Faults.h"
#include "Service.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

    std::filesystem::path mediaDir() const { return options.dataDir / "media"; }
    // Waits, but wakes early when the service stops; false then.
    bool sleepFor(int ms);

    // The origin images are addressed with.
    std::string originOf(const httplib::Request &req) const;

    std::optional<User> userForToken(const std::string &token);
    std::optional<User> userById(std::int64_t id);
    // Answers 401 and returns nothing unless the request carries a valid token.
    std::optional<User> requireUser(const httplib::Request &req, httplib::Response &res);
    // As requireUser, and answers 403 unless the user has a membership.
    std::optional<User> requireMember(const httplib::Request &req, httplib::Response &res);
    std::string issueToken(std::int64_t userId);
    // Revokes a token; false when it named no account.
    bool revokeToken(const std::string &token);
    std::int64_t createUser(const std::string &name, const std::string &email,
                            const std::string &password, const std::string &country, bool member,
                            const std::string &role = "user");
    void seedDemoUser();

    bool channelExists(std::int64_t id);
};

std::string hashPassword(const std::string &password);
std::string randomHex(std::size_t bytes);

} // namespace quillar::server
