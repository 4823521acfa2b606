/*
 * Keeps the latest failure times per key, oldest first and no more than the limit. fail() appends,
 * retryAfter() drops expired times and works out the wait, and forget() clears a key, all under
 * one mutex. prune() is called from fail() with that mutex already held, so it must not lock
 * again.
 */
#include "Throttle.h"

#include <algorithm>

namespace quillar::server {

FailureThrottle::FailureThrottle(int limit, std::chrono::seconds window, std::size_t maxKeys)
    : m_limit(static_cast<std::size_t>(std::max(1, limit))), m_window(window), m_maxKeys(maxKeys)
{}

int FailureThrottle::retryAfter(const std::string &key, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_failures.find(key);
    if (it == m_failures.end())
        return 0;
    auto &times = it->second;
    while (!times.empty() && times.front() + m_window <= now)
        times.pop_front();
    if (times.size() < m_limit)
        return 0;
    // The failure that must leave the window before the key may try again.
    const auto freeAt = times[times.size() - m_limit] + m_window;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(freeAt - now);
    // Rounds up, so nobody is told to return too early: 1200 ms gives (1200 + 999) / 1000 = 2.
    return static_cast<int>((wait.count() + 999) / 1000);
}

void FailureThrottle::fail(const std::string &key, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // Only a new key makes the map grow, so known keys skip the pruning.
    if (m_failures.size() >= m_maxKeys && m_failures.find(key) == m_failures.end())
        prune(now);
    auto &times = m_failures[key];
    times.push_back(now);
    while (times.size() > m_limit)
        times.pop_front();
}

void FailureThrottle::forget(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    m_failures.erase(key);
}

void FailureThrottle::prune(Clock::time_point now)
{
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        if (it->second.empty() || it->second.back() + m_window <= now)
            it = m_failures.erase(it);
        else
            ++it;
    }
    // Still full of live keys: drop some to stay bounded.
    while (m_failures.size() >= m_maxKeys)
        m_failures.erase(m_failures.begin());
}

} // namespace quillar::server
