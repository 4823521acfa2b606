// quillar-server: the local service for Quillar. See server/README.md.
#include "Service.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

#ifndef QUILLAR_SERVER_SCRIPTS_DIR
// Without a folder from the build, the fallback script is looked for in the working directory.
#define QUILLAR_SERVER_SCRIPTS_DIR "."
#endif

namespace {

// The caller picks the stream: standard output for --help, standard error after an unknown option.
// The defaults in this text are typed by hand, so a change in ServiceOptions must be made here
// too.
void usage(std::ostream &out)
{
    out << "usage: quillar-server [--port N] [--host ADDR] [--data-dir DIR] [--control] "
           "[--no-media]\n"
           "                      [--poll-steps N] [--media-script PATH] [--max-connections N]\n"
           "                      [--request-timeout MS] [--login-failures N]\n"
           "                      [--media-profile light|realistic] [--live-segment-seconds N]\n"
           "  --port N          port to listen on (default 47630; 0 picks a free one)\n"
           "  --host ADDR       address to bind (default 127.0.0.1)\n"
           "  --data-dir DIR    database, images and media (default "
           "$XDG_DATA_HOME/quillar-server)\n"
           "  --control         enable the /__control endpoint (faults, request log, config)\n"
           "  --no-media        do not generate the sample media when it is missing\n"
           "  --poll-steps N    polls before a playback session is ready (default 3)\n"
           "  --media-script P  the generate-media script to run on first start\n"
           "  --max-connections N  open connections beyond this are refused (default 1024)\n"
           "  --request-timeout MS a whole request must arrive within this (default 10000)\n"
           "  --login-failures N   failed sign-ins per address per minute (default 30;\n"
           "                       per account a third of it, at least 3)\n"
           "  --media-profile P    light (default: small and quick to make) or realistic\n"
           "                       (720p30 video, 500x750 posters, 1920x1080 backdrops)\n"
           "  --live-segment-seconds N  length of each pre-made live segment (default 4)\n";
}

// A variable that is set but empty counts as unset. With neither variable the folder is relative
// to the working directory.
std::filesystem::path defaultDataDir()
{
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return std::filesystem::path(xdg) / "quillar-server";
    if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".local/share/quillar-server";
    return std::filesystem::path("quillar-server-data");
}

// The generate-media script: the installed copy, found relative to this
// program, else the source tree's (a program run from its build folder).
std::filesystem::path defaultMediaScript()
{
#ifdef QUILLAR_SERVER_INSTALLED_SCRIPTS_DIR
    std::error_code ec;
    // The link names the running program itself, so the result depends on neither the working
    // directory nor PATH. Errors go to ec instead of being thrown, and lead to the fallback below.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Resolves any ".." in the joined path and accepts a path that doesn't exist, which is why
        // existence is tested separately.
        auto installed = std::filesystem::weakly_canonical(
            self.parent_path() / QUILLAR_SERVER_INSTALLED_SCRIPTS_DIR / "generate-media", ec);
        if (!ec && std::filesystem::exists(installed, ec))
            return installed;
    }
#endif
    // Returned without a check that it exists.
    return std::filesystem::path(QUILLAR_SERVER_SCRIPTS_DIR) / "generate-media";
}

// Writes out only on success, so a refused value leaves the option as it was. Both bounds are
// allowed values.
bool parseNumber(const std::string &text, int low, int high, int &out)
{
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        // stoi stops at the first character that isn't a digit, so the used count has to cover the
        // whole text: "80x" uses 2 of 3 characters and is refused.
        if (used != text.size() || value < low || value > high)
            return false;
        out = value;
        return true;
    } catch (...) {
        // stoi throws for text without a number, such as an empty string, and for one too big for
        // an int; both count as a bad value.
        return false;
    }
}

} // namespace

// Exit status 2 means a bad command line, 1 an exception from the service, and 0 a normal stop or
// --help.
int main(int argc, char **argv)
{
    quillar::server::ServiceOptions options;
    // Set before the arguments are read, so --media-script can replace it.
    options.mediaScript = defaultMediaScript();
    bool dataDirGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop doesn't read it as an option;
        // call it once per option. The argument is taken as it stands, even with leading dashes:
        // "--host --control" sets the host to "--control".
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "quillar-server: " << name << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            if (!parseNumber(value("--port"), 0, 65535, options.port)) {
                std::cerr << "quillar-server: --port needs a number from 0 to 65535\n";
                return 2;
            }
        } else if (arg == "--host") {
            options.host = value("--host");
        } else if (arg == "--data-dir") {
            options.dataDir = value("--data-dir");
            dataDirGiven = true;
        } else if (arg == "--control") {
            options.control = true;
        } else if (arg == "--no-media") {
            options.media = false;
        } else if (arg == "--poll-steps") {
            if (!parseNumber(value("--poll-steps"), 0, 1000, options.pollSteps)) {
                std::cerr << "quillar-server: --poll-steps needs a number from 0 to 1000\n";
                return 2;
            }
        } else if (arg == "--live-segment-seconds") {
            if (!parseNumber(value("--live-segment-seconds"), 1, 60, options.liveSegmentSeconds)) {
                std::cerr << "quillar-server: --live-segment-seconds needs a number from 1 to 60\n";
                return 2;
            }
        } else if (arg == "--max-connections") {
            // parseNumber writes an int while the option is a size_t, so the number goes through a
            // local. The lower bound of 1 keeps the cast from wrapping.
            int n = 0;
            if (!parseNumber(value("--max-connections"), 1, 100000, n)) {
                std::cerr << "quillar-server: --max-connections needs a number from 1 to 100000\n";
                return 2;
            }
            options.maxConnections = static_cast<std::size_t>(n);
        } else if (arg == "--request-timeout") {
            if (!parseNumber(value("--request-timeout"), 100, 600000, options.requestTimeoutMs)) {
                std::cerr << "quillar-server: --request-timeout needs milliseconds from 100 to "
                             "600000\n";
                return 2;
            }
        } else if (arg == "--login-failures") {
            if (!parseNumber(value("--login-failures"), 1, 1000000,
                             options.failedLoginsPerAddress)) {
                std::cerr << "quillar-server: --login-failures needs a number from 1 to 1000000\n";
                return 2;
            }
            // A third, rounded down, but at least 3: 30 gives 10, and 5 gives 3. For 1 or 2 the
            // account limit is therefore higher than the address limit.
            options.failedLoginsPerAccount = std::max(3, options.failedLoginsPerAddress / 3);
        } else if (arg == "--media-profile") {
            options.mediaProfile = value("--media-profile");
            // Checked here because ServiceContext takes any name other than "realistic" as the
            // light profile, so a misspelt one would go unnoticed.
            if (options.mediaProfile != "light" && options.mediaProfile != "realistic") {
                std::cerr << "quillar-server: --media-profile is light or realistic\n";
                return 2;
            }
        } else if (arg == "--media-script") {
            options.mediaScript = value("--media-script");
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else {
            std::cerr << "quillar-server: unknown option " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    // Tests the flag and not the path, so a folder given on the command line is kept even when it
    // is empty.
    if (!dataDirGiven)
        options.dataDir = defaultDataDir();

    // Stop signals are taken by one thread with sigwait; every other thread
    // (created after this) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before the service is made, since it may start threads. In a thread without this
    // mask, SIGINT or SIGTERM would end the process at once and stop() would not run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        quillar::server::Service service(options);
        const int port = service.bind();
        // A signal that came earlier, during bind() for instance, stays pending while blocked, and
        // sigwait returns it straight away.
        std::thread signalWaiter([&service, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            service.stop();
        });
        // Not joined, because if run() ends without a signal this thread is still waiting in
        // sigwait and a join would hang.
        signalWaiter.detach();
        // The wildcard address is for binding, not for opening, so loopback is shown in its place.
        // The port is the one actually bound, which matters with --port 0, and endl flushes so
        // that a program reading the output through a pipe sees the line at once.
        std::cout << "Quillar local service listening on http://"
                  << (options.host == "0.0.0.0" ? "127.0.0.1" : options.host) << ":" << port
                  << std::endl;
        // Blocks until the service ends, normally through stop() on the signal thread.
        service.run();
        std::cerr << "quillar-server: stopped\n";
    } catch (const std::exception &e) {
        std::cerr << "quillar-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
