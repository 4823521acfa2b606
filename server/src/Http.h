#pragma once

// Reading requests and writing replies, shared by every route group.

#include <cstdint>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quillar::server {

inline constexpr const char *kJson = "application/json; charset=utf-8";

void sendJson(httplib::Response &res, int status, const nlohmann::json &body);
// The failure envelope: {"error": {"message", "code"}}.
void sendError(httplib::Response &res, int status, const std::string &code,
               const std::string &message);
void notFound(httplib::Response &res,
              const std::string &what = "The requested resource was not found.");

// Parses the request body as a JSON object; answers 400 and returns nothing
// when it is not one. An empty body counts as an empty object.
std::optional<nlohmann::json> bodyObject(const httplib::Request &req, httplib::Response &res);

// The text under `key` of a request body; empty when it is absent or not text.
std::string textField(const nlohmann::json &body, const char *key);

std::optional<std::int64_t> parseInt(const std::string &text);
// A query parameter as a whole number, `fallback` when absent or not a number.
std::int64_t intParam(const httplib::Request &req, const char *name, std::int64_t fallback);
std::string textParam(const httplib::Request &req, const char *name);
std::string trimmed(const std::string &s);
// The token of an "Authorization: Bearer TOKEN" header, or empty.
std::string bearerToken(const httplib::Request &req);

} // namespace quillar::server
