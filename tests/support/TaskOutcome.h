#pragma once

// Tracks the end of an engine task so a test can wait for it without blocking.

#include "playback/PlayerEngine.h"

#include <memory>
#include <vector>

namespace quillar::test {

// The end of a task, recorded so a test can wait for it with QTRY_VERIFY.
struct Outcome
{
    bool done = false;
    bool failed = false;
    QString error;
};

inline QCoro::Task<> trackTask(QCoro::Task<> task, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const PlayerEngineError &e) {
        outcome->failed = true;
        outcome->error = e.message();
    }
    outcome->done = true;
}

// Starts `task` and returns its outcome; the tracking coroutine is kept in `keep`.
inline std::shared_ptr<Outcome> track(QCoro::Task<> task, std::vector<QCoro::Task<>> &keep)
{
    auto outcome = std::make_shared<Outcome>();
    keep.push_back(trackTask(std::move(task), outcome));
    return outcome;
}

} // namespace quillar::test
