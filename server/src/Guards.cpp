#include "Guards.h"

#include "Http.h"

#include <algorithm>
#include <cctype>

namespace quillar::server {

namespace {

// Set while a request's ranges were refused, from setup to routing (one thread).
thread_local bool t_badRange = false;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isLoopback(const std::string &host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0 ||
           host == "0.0.0.0" || host == "::";
}

std::string withPort(const std::string &host, int port)
{
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

std::vector<std::string> ownHosts(const std::string &boundHost, int port)
{
    std::vector<std::string> hosts;
    const auto host = lower(boundHost);
    if (host != "0.0.0.0" && host != "::")
        hosts.push_back(withPort(host, port));
    if (isLoopback(host))
        for (const char *name : {"127.0.0.1", "localhost", "::1"})
            hosts.push_back(withPort(name, port));
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    return hosts;
}

std::string ownOrigin(const std::string &boundHost, int port)
{
    const auto host = lower(boundHost);
    return "http://" + withPort(host == "0.0.0.0" || host == "::" ? "127.0.0.1" : host, port);
}

void screenRanges(httplib::Request &req)
{
    t_badRange = false;
    if (!req.has_header("Range"))
        return;
    const bool file = startsWith(req.path, "/media/") || startsWith(req.path, "/images/");
    if (!file) {
        // Nothing but files is served in parts: answer such requests whole.
        req.ranges.clear();
        return;
    }
    if (req.get_header_value_count("Range") > 1 || req.ranges.size() > kMaxRanges) {
        req.ranges.clear();
        t_badRange = true;
    }
}

bool refuseRequest(const std::vector<std::string> &hosts, const httplib::Request &req,
                   httplib::Response &res)
{
    // A web page can make a browser send requests here, and DNS rebinding can
    // make it do so under a name of the attacker's: only our own names pass.
    const auto host = lower(req.get_header_value("Host"));
    if (req.get_header_value_count("Host") != 1 ||
        std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
        sendError(res, 421, "misdirected_request", "This service does not serve that host.");
        return true;
    }
    // Browsers name the page that made a request; no web page may use this service.
    if (req.has_header("Origin")) {
        const auto origin = lower(req.get_header_value("Origin"));
        const bool own = startsWith(origin, "http://") &&
                         std::find(hosts.begin(), hosts.end(), origin.substr(7)) != hosts.end();
        if (!own || req.get_header_value_count("Origin") != 1) {
            sendError(res, 403, "forbidden_origin", "Requests from web pages are not accepted.");
            return true;
        }
    }
    if (t_badRange) {
        sendError(res, 416, "range_not_satisfiable",
                  "At most " + std::to_string(kMaxRanges) + " byte ranges can be requested.");
        return true;
    }
    // The control endpoint changes the service: JSON only, which a web page
    // cannot send without asking first.
    if (startsWith(req.path, "/__control") && (req.method == "POST" || req.method == "PUT")) {
        const auto type = lower(req.get_header_value("Content-Type"));
        const auto base = type.substr(0, type.find(';'));
        if (base != "application/json") {
            sendError(res, 415, "unsupported_media_type",
                      "The control endpoint accepts only application/json bodies.");
            return true;
        }
    }
    return false;
}

bool rangesWithin(const httplib::Request &req, std::uint64_t size)
{
    for (const auto &[first, last] : req.ranges) {
        if (first < 0) {
            // A suffix: the last `last` bytes.
            if (last <= 0)
                return false;
            continue;
        }
        if (static_cast<std::uint64_t>(first) >= size)
            return false;
        if (last >= 0 && (last < first || static_cast<std::uint64_t>(last) >= size))
            return false;
    }
    return true;
}

} // namespace quillar::server
