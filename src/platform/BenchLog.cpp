/*
 * Writes named instants to the log with the monotonic time and the CPU time of the process, and
 * counts them by name. mark() writes and counts; markOnce() drops repeats with a set of its own,
 * then calls mark(). Both return early while the category is off, so a name reached then is not
 * used up and can still be written later.
 */
#include "platform/BenchLog.h"

#include "platform/Log.h"

#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/resource.h>

namespace quillar::bench {

namespace {
double seconds(const timespec &t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double seconds(const timeval &t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// How many times each instant has been written.
struct Counts
{
    std::mutex mutex;
    std::map<std::string, int, std::less<>> written;
};

Counts &counts()
{
    static Counts c;
    return c;
}
} // namespace

bool enabled()
{
    return lcBench().isInfoEnabled();
}

void mark(const char *what)
{
    if (!enabled()) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    qCInfo(lcBench, "mark %s at=%.6f cpu=%.6f", what, seconds(now), cpu);
    Counts &c = counts();
    std::lock_guard lock(c.mutex);
    ++c.written[what];
}

int count(const char *what)
{
    Counts &c = counts();
    std::lock_guard lock(c.mutex);
    // The map's std::less<> allows this lookup without building a std::string.
    const auto it = c.written.find(std::string_view(what));
    return it == c.written.end() ? 0 : it->second;
}

void markOnce(const char *what)
{
    if (!enabled()) {
        return;
    }
    static std::mutex mutex;
    static std::set<std::string> reached;
    {
        // The block releases this lock before mark() takes the one in Counts.
        std::lock_guard lock(mutex);
        if (!reached.insert(what).second) {
            return;
        }
    }
    mark(what);
}

} // namespace quillar::bench
