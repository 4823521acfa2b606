#pragma once

// Helpers of the player screen tests: fake facilities, a factory that hands out scriptable
// engines, and shrunk timings.

#include "app/DesktopFullscreen.h"
#include "FakePlayerEngine.h"
#include "FakeWindowControl.h"
#include "platform/Timings.h"
#include "playback/PlayerEngineFactory.h"
#include "playback/PlayerScreenState.h"
#include "TestScope.h"

#include <functional>
#include <memory>
#include <QPointer>

namespace quillar::test {

// Timings for tests: every wait short, except those a test turns on itself.
inline Timings quickTimings()
{
    Timings t;
    t.apiTimeout = std::chrono::milliseconds(5000);
    t.pollInterval = std::chrono::milliseconds(5);
    t.pollAttempts = 90;
    t.engineOpenTimeout = std::chrono::milliseconds(5000);
    t.startWatchdog = std::chrono::hours(1); // off unless a test shortens it
    t.stallCheck = std::chrono::milliseconds(20);
    t.countdownTick = std::chrono::hours(1); // the card stays until a test lets it tick
    return t;
}

// The fake engines the screen makes, in creation order. `onMake` may script each one (by its
// index) before the screen uses it. The screen deletes engines once it has released them, so
// the list holds guarded pointers.
class EngineRecorder
{
public:
    QList<QPointer<FakePlayerEngine>> engines;
    std::function<void(FakePlayerEngine *, int)> onMake;

    // Starts a fresh record: no engines yet, none scripted.
    void install()
    {
        engines.clear();
        onMake = nullptr;
        setPlayerEngineFactory([this](QObject *parent) -> PlayerEngine * {
            auto *engine = new FakePlayerEngine(parent);
            const int index = static_cast<int>(engines.size());
            engines.append(engine);
            if (onMake) {
                onMake(engine, index);
            }
            return engine;
        });
    }
    static void uninstall() { setPlayerEngineFactory({}); }

    [[nodiscard]] int count() const { return static_cast<int>(engines.size()); }
    [[nodiscard]] FakePlayerEngine *last() const
    {
        return engines.isEmpty() ? nullptr : engines.last().data();
    }
};

// What a player test function starts from: the common scope (timings, a fake navigator, no
// message showing) plus a fake window, not full screen.
struct FakeFacilities : TestScope
{
    FakeWindowControl window;

    explicit FakeFacilities(const Timings &timings = quickTimings()) : TestScope(timings)
    {
        WindowControl::setInstance(&window);
        DesktopFullscreen::instance()->set(false);
    }
    ~FakeFacilities() { WindowControl::setInstance(nullptr); }
    FakeFacilities(const FakeFacilities &) = delete;
    FakeFacilities &operator=(const FakeFacilities &) = delete;

    [[nodiscard]] int fullScreenRequests(bool value) const
    {
        return static_cast<int>(window.calls.count(value ? QStringLiteral("setFullScreen true")
                                                         : QStringLiteral("setFullScreen false")));
    }
};

} // namespace quillar::test
