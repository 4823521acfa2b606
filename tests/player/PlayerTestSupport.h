#pragma once

// Helpers of the player screen tests: fake facilities, a factory that hands out scriptable
// engines, and shrunk timings.

#include "app/DesktopFullscreen.h"
#include "FakeNavigator.h"
#include "FakePlayerEngine.h"
#include "FakeWindowControl.h"
#include "platform/Timings.h"
#include "playback/PlayerEngineFactory.h"
#include "playback/PlayerScreenState.h"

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

    void install()
    {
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

// The navigator and window the screen talks to, installed for one test.
struct FakeFacilities
{
    FakeNavigator navigator;
    FakeWindowControl window;

    FakeFacilities()
    {
        Navigator::setInstance(&navigator);
        WindowControl::setInstance(&window);
        DesktopFullscreen::instance()->set(false);
    }
    ~FakeFacilities()
    {
        Navigator::setInstance(nullptr);
        WindowControl::setInstance(nullptr);
    }
    [[nodiscard]] int fullScreenRequests(bool value) const
    {
        return static_cast<int>(window.calls.count(value ? QStringLiteral("setFullScreen true")
                                                         : QStringLiteral("setFullScreen false")));
    }
};

} // namespace quillar::test
