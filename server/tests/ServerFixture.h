#pragma once

// One in-process service per test binary, on a free loopback port, with a
// fresh data directory, the control endpoint on and no media generation.

#include "Service.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace quillar::server::test {

using nlohmann::json;

struct Reply
{
    int status = 0; // 0: no HTTP answer at all
    json body;
    std::string raw;
    httplib::Headers headers;
};

class ServerEnvironment : public ::testing::Environment
{
public:
    static inline std::unique_ptr<Service> service;
    static inline std::filesystem::path dataDir;

    void SetUp() override
    {
        char pattern[] = "/tmp/quillar-server-test-XXXXXX";
        dataDir = mkdtemp(pattern);
        ServiceOptions options;
        options.port = 0;
        options.dataDir = dataDir;
        options.control = true;
        options.media = false;
        options.payloadLimit = 64 * 1024;
        service = std::make_unique<Service>(options);
        service->bind();
        service->start();
    }

    void TearDown() override
    {
        service.reset();
        std::filesystem::remove_all(dataDir);
    }
};

inline int port()
{
    return ServerEnvironment::service->port();
}

inline httplib::Client client()
{
    httplib::Client c("127.0.0.1", port());
    c.set_read_timeout(20, 0);
    return c;
}

inline Reply toReply(const httplib::Result &r)
{
    Reply reply;
    if (!r)
        return reply;
    reply.status = r->status;
    reply.raw = r->body;
    reply.headers = r->headers;
    reply.body = json::parse(r->body, nullptr, false);
    return reply;
}

inline httplib::Headers auth(const std::string &token)
{
    return token.empty() ? httplib::Headers{}
                         : httplib::Headers{{"Authorization", "Bearer " + token}};
}

inline Reply get(const std::string &path, const std::string &token = {})
{
    auto c = client();
    return toReply(c.Get(path, auth(token)));
}

inline Reply post(const std::string &path, const std::string &body, const std::string &token = {})
{
    auto c = client();
    return toReply(c.Post(path, auth(token), body, "application/json"));
}

inline Reply del(const std::string &path, const std::string &token = {})
{
    auto c = client();
    return toReply(c.Delete(path, auth(token)));
}

// Percent-encodes a query value.
inline std::string encode(const std::string &text)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

inline std::string header(const Reply &r, const std::string &name)
{
    const auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

inline std::string api(const std::string &path)
{
    return "/api/v1" + path;
}

inline std::string demoToken()
{
    const auto r =
        post(api("/auth/login"), R"({"email":"demo@quillar.local","password":"quillar-demo"})");
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body.value("token", "");
}

// Every failure answer has the same envelope.
inline void expectEnvelope(const Reply &r, int status)
{
    EXPECT_EQ(r.status, status) << r.raw;
    ASSERT_TRUE(r.body.is_object()) << r.raw;
    ASSERT_TRUE(r.body.contains("error")) << r.raw;
    EXPECT_TRUE(r.body["error"]["message"].is_string());
    EXPECT_FALSE(r.body["error"]["message"].get<std::string>().empty());
    EXPECT_TRUE(r.body["error"]["code"].is_string());
}

} // namespace quillar::server::test
