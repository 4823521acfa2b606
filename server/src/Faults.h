#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quillar::server {

// A fault that tests switch on through the control endpoint. It applies to
// requests whose path equals `path` (or starts with it when `path` ends in
// "*"), optionally only for one method and only a number of times.
struct Fault
{
    std::string path;
    std::string method; // empty: any method
    int latencyMs = 0;
    std::optional<int> status; // answer with this status and body instead
    std::string body;
    std::string contentType;
    bool drop = false;                           // close the connection without answering
    std::optional<std::int64_t> stallAfterBytes; // send this many bytes, then stall
    int stallMs = 30000;                         // how long a stalled response hangs before closing
    std::optional<int> times;                    // remaining uses; unlimited when absent

    static Fault fromJson(const nlohmann::json &j); // throws std::invalid_argument
    nlohmann::json toJson() const;
    bool matches(const std::string &method, const std::string &path) const;
};

class FaultTable
{
public:
    void add(Fault fault);
    void clear();
    // Finds the first fault for the request and uses up one of its times.
    std::optional<Fault> take(const std::string &method, const std::string &path);
    nlohmann::json toJson() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Fault> m_faults;
};

// What the service received, for tests to read back. It records whether an
// Authorization header came and whether it named a valid token, never the
// header's value.
struct LoggedRequest
{
    std::string method;
    std::string path;
    std::string query;
    bool hasAuthorization = false;
    bool authorizationValid = false;
    nlohmann::json headers; // the headers the log shows (see RequestLog::shows)

    std::size_t size() const; // bytes it holds, roughly
};

// The most recent requests, bounded in entries and in bytes; the oldest go first.
class RequestLog
{
public:
    RequestLog(std::size_t maxEntries, std::size_t maxBytes);

    // Whether the log shows a header (by lower-case name): those a test may
    // ask about, never credentials.
    static bool shows(const std::string &lowerName);
    static constexpr std::size_t kMaxValue = 512;   // longer values are cut
    static constexpr std::size_t kMaxTarget = 2048; // path and query, each

    void add(LoggedRequest entry);
    void clear();
    std::size_t size() const;
    nlohmann::json toJson() const;

private:
    const std::size_t m_maxEntries;
    const std::size_t m_maxBytes;
    mutable std::mutex m_mutex;
    std::deque<LoggedRequest> m_entries;
    std::size_t m_bytes = 0;
};

} // namespace quillar::server
