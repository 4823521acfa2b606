// The media profiles: the light default serves small pictures, the realistic one (for the
// benchmarks) serves posters and backdrops at the sizes real catalogues serve, each profile
// from its own cache.
#include "Service.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace quillar::server::test {
namespace {

// Width and height from a JPEG's start-of-frame segment.
std::optional<std::pair<int, int>> jpegSize(const std::string &data)
{
    std::size_t i = 2;
    while (i + 9 < data.size()) {
        if (static_cast<unsigned char>(data[i]) != 0xFF) {
            return std::nullopt;
        }
        const auto marker = static_cast<unsigned char>(data[i + 1]);
        const auto length = (static_cast<unsigned char>(data[i + 2]) << 8) |
                            static_cast<unsigned char>(data[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC3) {
            const int height = (static_cast<unsigned char>(data[i + 5]) << 8) |
                               static_cast<unsigned char>(data[i + 6]);
            const int width = (static_cast<unsigned char>(data[i + 7]) << 8) |
                              static_cast<unsigned char>(data[i + 8]);
            return std::make_pair(width, height);
        }
        i += 2 + static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

struct Running
{
    std::filesystem::path dataDir;
    std::unique_ptr<Service> service;

    Running(const std::filesystem::path &dir, const std::string &profile) : dataDir(dir)
    {
        ServiceOptions options;
        options.port = 0;
        options.dataDir = dir;
        options.media = false;
        options.mediaProfile = profile;
        service = std::make_unique<Service>(options);
        service->bind();
        service->start();
    }

    std::string get(const std::string &path) const
    {
        httplib::Client c("127.0.0.1", service->port());
        c.set_read_timeout(30, 0);
        const auto r = c.Get(path);
        EXPECT_TRUE(r) << path;
        if (!r) {
            return {};
        }
        EXPECT_EQ(r->status, 200) << path << ": " << r->body;
        return r->body;
    }
};

struct ProfileCase
{
    std::string profile;
    int posterWidth, posterHeight, backdropWidth, backdropHeight;
};

// Test names and failures show the profile, not the bytes of the case.
void PrintTo(const ProfileCase &c, std::ostream *os)
{
    *os << c.profile;
}

class MediaProfile : public ::testing::TestWithParam<ProfileCase>
{
};

TEST_P(MediaProfile, PicturesHaveTheProfilesSizes)
{
    char pattern[] = "/tmp/quillar-profile-test-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    {
        // The other profile's pictures are already in the data folder: they must not be served.
        Running other(dir, GetParam().profile == "light" ? "realistic" : "light");
        other.get("/images/poster/movie-1.jpg");
    }
    {
        Running running(dir, GetParam().profile);
        const auto poster = jpegSize(running.get("/images/poster/movie-1.jpg"));
        ASSERT_TRUE(poster);
        EXPECT_EQ(*poster, std::make_pair(GetParam().posterWidth, GetParam().posterHeight));
        const auto backdrop = jpegSize(running.get("/images/backdrop/movie-1.jpg"));
        ASSERT_TRUE(backdrop);
        EXPECT_EQ(*backdrop, std::make_pair(GetParam().backdropWidth, GetParam().backdropHeight));
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Profiles, MediaProfile,
                         ::testing::Values(ProfileCase{"light", 300, 450, 960, 540},
                                           ProfileCase{"realistic", 500, 750, 1920, 1080}),
                         [](const auto &profile) { return profile.param.profile; });

} // namespace
} // namespace quillar::server::test
