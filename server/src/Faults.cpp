/*
 * Keeps two mutex-guarded stores: faults to inject into matching requests, and a bounded log of
 * requests received. A fault enters as JSON, is checked field by field in fromJson and waits in
 * the table until take finds it for a request and uses it up. The log keeps a running byte total
 * that must always equal the sum of its entries' sizes. Both mutexes are non-recursive, so a
 * method holding one must not call another locking method of the same object.
 */
#include "Faults.h"

#include <set>
#include <stdexcept>

namespace quillar::server {

using nlohmann::json;

namespace {

int intField(const json &j, const char *key, int fallback, int low, int high)
{
    if (!j.contains(key) || j[key].is_null())
        return fallback;
    if (!j[key].is_number_integer())
        throw std::invalid_argument(std::string("\"") + key + "\" must be an integer");
    // The range is tested in 64 bits before narrowing: 4294967296 cast straight to int would
    // become 0 and pass as a valid latency.
    const auto value = j[key].get<std::int64_t>();
    if (value < low || value > high)
        throw std::invalid_argument(std::string("\"") + key + "\" is out of range");
    return static_cast<int>(value);
}

} // namespace

Fault Fault::fromJson(const json &j)
{
    if (!j.is_object())
        throw std::invalid_argument("a fault must be a JSON object");
    Fault f;
    if (!j.contains("path") || !j["path"].is_string() || j["path"].get<std::string>().empty() ||
        j["path"].get<std::string>()[0] != '/')
        throw std::invalid_argument("\"path\" must be a text starting with /");
    f.path = j["path"].get<std::string>();
    if (j.contains("method") && !j["method"].is_null()) {
        if (!j["method"].is_string())
            throw std::invalid_argument("\"method\" must be a text");
        f.method = j["method"].get<std::string>();
    }
    f.latencyMs = intField(j, "latency_ms", 0, 0, 600000);
    // Null is tested here so that the optional stays empty; intField would turn it into the
    // fallback, a real value. The same goes for stall_after_bytes and times below.
    if (j.contains("status") && !j["status"].is_null())
        f.status = intField(j, "status", 0, 100, 599);
    if (j.contains("body") && !j["body"].is_null()) {
        if (!j["body"].is_string())
            throw std::invalid_argument("\"body\" must be a text");
        f.body = j["body"].get<std::string>();
    }
    if (j.contains("content_type") && !j["content_type"].is_null()) {
        if (!j["content_type"].is_string())
            throw std::invalid_argument("\"content_type\" must be a text");
        f.contentType = j["content_type"].get<std::string>();
    }
    if (j.contains("drop") && !j["drop"].is_null()) {
        if (!j["drop"].is_boolean())
            throw std::invalid_argument("\"drop\" must be a boolean");
        f.drop = j["drop"].get<bool>();
    }
    if (j.contains("stall_after_bytes") && !j["stall_after_bytes"].is_null())
        f.stallAfterBytes = intField(j, "stall_after_bytes", 0, 0, 1 << 30);
    f.stallMs = intField(j, "stall_ms", f.stallMs, 0, 600000);
    if (j.contains("times") && !j["times"].is_null())
        f.times = intField(j, "times", 1, 1, 1000000);
    return f;
}

json Fault::toJson() const
{
    // Unset optionals and an empty method are written as null, which fromJson reads as absent, so
    // a fault built by fromJson can be posted back as listed.
    json j = {{"path", path}, {"latency_ms", latencyMs}, {"drop", drop}, {"stall_ms", stallMs}};
    j["method"] = method.empty() ? json(nullptr) : json(method);
    j["status"] = status ? json(*status) : json(nullptr);
    j["body"] = body;
    j["content_type"] = contentType;
    j["stall_after_bytes"] = stallAfterBytes ? json(*stallAfterBytes) : json(nullptr);
    j["times"] = times ? json(*times) : json(nullptr);
    return j;
}

bool Fault::matches(const std::string &requestMethod, const std::string &requestPath) const
{
    if (!method.empty() && method != requestMethod)
        return false;
    if (!path.empty() && path.back() == '*')
        return requestPath.compare(0, path.size() - 1, path, 0, path.size() - 1) == 0;
    return requestPath == path;
}

void FaultTable::add(Fault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

void FaultTable::clear()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultTable::take(const std::string &method, const std::string &path)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->matches(method, path))
            continue;
        // Copied before the count drops, so the caller sees the uses left including this one. With
        // times 2, the first take leaves 1 and the second reaches 0 and erases the fault.
        // Searching and counting under one lock keeps two requests from sharing the last use.
        Fault found = *it;
        if (it->times && --*it->times <= 0)
            m_faults.erase(it);
        return found;
    }
    return std::nullopt;
}

json FaultTable::toJson() const
{
    std::lock_guard lock(m_mutex);
    json list = json::array();
    for (const auto &f : m_faults)
        list.push_back(f.toJson());
    return list;
}

std::size_t LoggedRequest::size() const
{
    std::size_t bytes = sizeof(LoggedRequest) + method.size() + path.size() + query.size();
    // Header values must be JSON strings, or get_ref throws. The 64 is a flat allowance for each
    // header on top of its text.
    for (const auto &[name, value] : headers.items())
        bytes += name.size() + value.get_ref<const std::string &>().size() + 64;
    return bytes;
}

RequestLog::RequestLog(std::size_t maxEntries, std::size_t maxBytes)
    : m_maxEntries(maxEntries), m_maxBytes(maxBytes)
{}

bool RequestLog::shows(const std::string &lowerName)
{
    static const std::set<std::string> shown = {
        "accept",        "accept-encoding", "accept-language",
        "connection",    "content-length",  "content-type",
        "host",          "icy-metadata",    "if-modified-since",
        "if-none-match", "if-range",        "origin",
        "range",         "referer",         "transfer-encoding",
        "user-agent"};
    return shown.count(lowerName) != 0;
}

void RequestLog::add(LoggedRequest entry)
{
    std::lock_guard lock(m_mutex);
    // Measured before the move empties the entry's strings.
    m_bytes += entry.size();
    m_entries.push_back(std::move(entry));
    // An entry larger than m_maxBytes pushes out everything, itself included, and leaves the log
    // empty.
    while (!m_entries.empty() && (m_entries.size() > m_maxEntries || m_bytes > m_maxBytes)) {
        m_bytes -= m_entries.front().size();
        m_entries.pop_front();
    }
}

void RequestLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    // Without this reset the old total would go on evicting new entries too early.
    m_bytes = 0;
}

std::size_t RequestLog::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

json RequestLog::toJson() const
{
    std::lock_guard lock(m_mutex);
    json list = json::array();
    for (const auto &e : m_entries)
        list.push_back({{"method", e.method},
                        {"path", e.path},
                        {"query", e.query},
                        {"has_authorization", e.hasAuthorization},
                        {"authorization_valid", e.authorizationValid},
                        {"headers", e.headers}});
    return list;
}

} // namespace quillar::server
