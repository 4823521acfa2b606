#pragma once

// Counts failed password checks per key (an address, an account) in a
// sliding window. A key with `limit` failures in the window is refused until
// the oldest of them leaves it.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace quillar::server {

class FailureThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    FailureThrottle(int limit, std::chrono::seconds window, std::size_t maxKeys = 10000);

    // Zero when `key` may try now, else the whole seconds to wait.
    int retryAfter(const std::string &key, Clock::time_point now = Clock::now());
    void fail(const std::string &key, Clock::time_point now = Clock::now());
    void forget(const std::string &key);

private:
    void prune(Clock::time_point now);

    const std::size_t m_limit;
    const std::chrono::seconds m_window;
    const std::size_t m_maxKeys;
    std::mutex m_mutex;
    std::map<std::string, std::deque<Clock::time_point>> m_failures;
};

} // namespace quillar::server
