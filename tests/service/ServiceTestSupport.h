#pragma once

// Helpers for the service tests: run a task to its end and say how it ended.

#include "service/Errors.h"

#include <exception>
#include <optional>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>
#include <type_traits>
#include <utility>

namespace quillar::test {

// How a task ended: its value, or the kind and text of what it threw.
template<typename T> struct Ended
{
    std::optional<T> value;
    QString kind; // "ApiError", "TimeoutError", "NetworkError", "TypeError", "Error", "other"
    QString text;

    [[nodiscard]] bool failed() const { return !kind.isEmpty(); }
};

inline QString kindOf(const std::exception &e)
{
    if (dynamic_cast<const ApiError *>(&e) != nullptr) {
        return QStringLiteral("ApiError");
    }
    if (dynamic_cast<const TimeoutError *>(&e) != nullptr) {
        return QStringLiteral("TimeoutError");
    }
    if (dynamic_cast<const NetworkError *>(&e) != nullptr) {
        return QStringLiteral("NetworkError");
    }
    if (dynamic_cast<const TypeError *>(&e) != nullptr) {
        return QStringLiteral("TypeError");
    }
    if (dynamic_cast<const Error *>(&e) != nullptr) {
        return QStringLiteral("Error");
    }
    return QStringLiteral("other");
}

// Runs `task` to its end in a nested event loop. (QCoro 0.8's waitFor never
// returns when the task throws, so it cannot be used for failures.)
template<typename T> Ended<T> finish(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    Ended<T> ended;
    auto run = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            ended.value = co_await t;
        } catch (const std::exception &e) {
            ended.kind = kindOf(e);
            ended.text = errorText(e);
        } catch (...) {
            ended.kind = QStringLiteral("other");
        }
        done = true;
        loop.quit();
    };
    auto runner = run(std::move(task));
    if (!done) {
        loop.exec();
    }
    return ended;
}

// For tasks without a result: `value` is unused, failed() tells.
inline Ended<bool> finish(QCoro::Task<> task)
{
    auto done = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await t;
        co_return true;
    };
    return finish(done(std::move(task)));
}

} // namespace quillar::test
