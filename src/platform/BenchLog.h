#pragma once

// Instants the benchmarks read (bench/ and scripts/bench). Each is one line in the logging
// category "quillar.bench" at info level, off by default:
//
//   quillar.bench: mark <what> at=<monotonic seconds> cpu=<process CPU seconds>
//
// "at" is CLOCK_MONOTONIC, the clock the benchmark driver reads before it starts the process,
// so the driver measures from the real process start; "cpu" is user plus system time of the
// whole process so far. When the category is off every call returns at once.
namespace quillar::bench {

// True when the instants are written.
bool enabled();

// Writes the instant `what` now.
void mark(const char *what);

// How many times the instant `what` has been written in this process (0 while the category is
// off). Safe from any thread; lets a benchmark script wait for an instant written elsewhere.
int count(const char *what);

// Writes the instant `what` the first time it is reached in this process; later calls are
// ignored. Safe from any thread.
void markOnce(const char *what);

} // namespace quillar::bench
