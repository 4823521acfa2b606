#pragma once

// Checks made on every request before any route sees it: that it is
// addressed to this service (Host), comes from no foreign web page (Origin),
// asks for sensible byte ranges, and that the control endpoint gets JSON.

#include <cstdint>
#include <httplib.h>
#include <string>
#include <vector>

namespace quillar::server {

inline constexpr std::size_t kMaxRanges = 4;

// The names under which this service is reached, as "host:port", lower case.
std::vector<std::string> ownHosts(const std::string &boundHost, int port);
// The origin the service's own addresses (image URLs) are built from.
std::string ownOrigin(const std::string &boundHost, int port);

// Before the body is read: ranges only apply to files, and at most a few of
// them; anything else is marked for a 416 answer.
void screenRanges(httplib::Request &req);

// Answers the request and returns true when it must go no further.
bool refuseRequest(const std::vector<std::string> &hosts, const httplib::Request &req,
                   httplib::Response &res);

// Whether every requested range lies within a file of `size` bytes.
bool rangesWithin(const httplib::Request &req, std::uint64_t size);

} // namespace quillar::server
