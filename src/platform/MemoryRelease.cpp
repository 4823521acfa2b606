#include "platform/MemoryRelease.h"

#include "platform/Timings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillar::memory {

namespace {

int &releases()
{
    static int count = 0;
    return count;
}

void releaseNow()
{
#if defined(__GLIBC__)
    // Every arena, also the worker threads' where pictures are decoded.
    malloc_trim(0);
#endif
    ++releases();
}

} // namespace

void tuneAllocator()
{
#if defined(__GLIBC__)
    // glibc raises this threshold each time such a block is freed, after which pictures are
    // carved out of the arenas and stay there; a fixed one keeps them out.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Every player engine starts threads of its own (demuxer, decoders, output), and glibc gives
    // threads arenas of their own, up to eight per core, that keep what was freed into them long
    // after the threads are gone. A few shared arenas stop that from growing with every channel
    // change.
    mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedSoon()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, &releaseNow);
    }
    timer->start(timings().memoryRelease);
}

int releaseCount()
{
    return releases();
}

} // namespace quillar::memory
