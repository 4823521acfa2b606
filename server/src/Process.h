#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace quillar::server {

// Starts a program with an argument list (never through a shell). The
// child's standard output goes to `stdoutFd` (-1: /dev/null); its standard
// error is inherited when `keepStderr`, else discarded. Returns the child's
// pid, or -1 when it could not be started.
pid_t spawnProgram(const std::vector<std::string> &argv, int stdoutFd, bool keepStderr);

// Waits for a child started by spawnProgram; returns its exit status, or -1
// when it did not exit normally.
int waitProgram(pid_t pid);

// spawnProgram followed by waitProgram, with output discarded.
int runProgram(const std::vector<std::string> &argv);

} // namespace quillar::server
