/*
 * Reads bodies, parameters and tokens from requests and writes JSON replies, with every error
 * going through sendError into sendJson. The readers do not throw on bad input but return an empty
 * value or a fallback; bodyObject alone also writes the error reply, so its caller just returns
 * when it gets nothing.
 */
#include "Http.h"

#include <charconv>
#include <string_view>

namespace quillar::server {

using nlohmann::json;

void sendJson(httplib::Response &res, int status, const json &body)
{
    res.status = status;
    // Text the service did not write (a header, a path) may be invalid UTF-8.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

void sendError(httplib::Response &res, int status, const std::string &code,
               const std::string &message)
{
    // Each inner pair starts with a string, which is what makes the library build objects here; an
    // element of another shape would turn them into arrays.
    sendJson(res, status, {{"error", {{"message", message}, {"code", code}}}});
}

void notFound(httplib::Response &res, const std::string &what)
{
    sendError(res, 404, "not_found", what);
}

std::optional<json> bodyObject(const httplib::Request &req, httplib::Response &res)
{
    if (req.body.empty())
        return json::object();
    // The false turns exceptions off, so bad JSON comes back as a discarded value.
    json parsed = json::parse(req.body, nullptr, false);
    if (parsed.is_discarded()) {
        sendError(res, 400, "invalid_json", "The request body is not valid JSON.");
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        sendError(res, 400, "invalid_json", "The request body must be a JSON object.");
        return std::nullopt;
    }
    return parsed;
}

std::string textField(const json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> parseInt(const std::string &text)
{
    std::int64_t value = 0;
    const auto *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12x", "+5", " 7", an empty text and a number too large for
    // 64 bits all give nullopt.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::int64_t intParam(const httplib::Request &req, const char *name, std::int64_t fallback)
{
    if (!req.has_param(name))
        return fallback;
    return parseInt(req.get_param_value(name)).value_or(fallback);
}

std::string textParam(const httplib::Request &req, const char *name)
{
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    // For "  a b \n" first is 2 and last is 4, so 3 characters remain: "a b".
    return s.substr(first, last - first + 1);
}

std::string bearerToken(const httplib::Request &req)
{
    const auto header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    // The scheme is matched with exact case, and a header with nothing after the prefix counts as
    // no token.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return trimmed(header.substr(prefix.size()));
}

} // namespace quillar::server
