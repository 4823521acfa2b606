/*
 * Runs child programs through posix_spawn and collects their exit status. A failed start yields
 * -1, which waitProgram accepts and passes on, so the two calls can be chained without a check
 * between them.
 */
#include "Process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quillar::server {

pid_t spawnProgram(const std::vector<std::string> &argv, int stdoutFd, bool keepStderr)
{
    if (argv.empty())
        return -1;
    // These pointers refer to the strings in argv, which must stay unchanged until posix_spawnp
    // returns.
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in order: stdout is duplicated before descriptor 2 may be redirected, so a
    // stdoutFd of 2 still means the parent's standard error.
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!keepStderr)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // The service blocks its stop signals in every thread; the child must
    // start with them unblocked and at their defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags the mask and the default set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // Searches PATH for a bare name, and returns an error number instead of setting errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

int waitProgram(pid_t pid)
{
    // waitpid would take -1 as any child, and so could reap the wrong one.
    if (pid <= 0)
        return -1;
    int status = 0;
    // A signal handler can interrupt the wait; the child is still running then, so wait again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(const std::vector<std::string> &argv)
{
    return waitProgram(spawnProgram(argv, -1, false));
}

} // namespace quillar::server
