// The real executable as scripts start it: --port 0, one line on standard
// output with the address, clean exit on SIGTERM.
#include "Process.h"
#include "ServerFixture.h"

#include <csignal>
#include <cstdio>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace quillar::server::test {
namespace {

TEST(Process, PrintsItsAddressAndStopsOnSigterm)
{
    char pattern[] = "/tmp/quillar-server-proc-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = spawnProgram({QUILLAR_SERVER_BINARY, "--port", "0", "--data-dir",
                                    (dir / "data").string(), "--control", "--no-media"},
                                   fds[1], false);
    // The child holds its own copy of the write end. With this one closed, a child that exits
    // without printing makes fgets return null and not wait forever.
    close(fds[1]);
    ASSERT_GT(pid, 0);
    FILE *out = fdopen(fds[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    std::cmatch m;
    // The whole line must match, line break included, and the group captures the port the system
    // chose for --port 0.
    ASSERT_TRUE(std::regex_match(
        line, m, std::regex(R"(Quillar local service listening on http://127\.0\.0\.1:(\d+)\n)")))
        << line;
    httplib::Client c("127.0.0.1", std::stoi(m[1]));
    const auto health = c.Get("/api/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(c.Get("/__control/requests")->status, 200);

    kill(pid, SIGTERM);
    // An exit status of 0 means the program caught the signal and shut down by itself.
    EXPECT_EQ(waitProgram(pid), 0);
    fclose(out);
    std::filesystem::remove_all(dir);
}

// A value that isn't a number, a negative one and an unknown option must each end the program with
// status 2.
TEST(Process, RejectsBadArguments)
{
    for (const auto &args :
         {std::vector<std::string>{"--port", "http"}, {"--poll-steps", "-1"}, {"--bogus"}}) {
        std::vector<std::string> argv = {QUILLAR_SERVER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(runProgram(argv), 2) << args[0];
    }
}

} // namespace
} // namespace quillar::server::test
