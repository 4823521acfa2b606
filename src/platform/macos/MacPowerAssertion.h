#pragma once

#include "platform/WakeLock.h"

#include <cstdint>

namespace quillar {

// The wake lock of macOS: a power assertion that prevents idle display sleep
// (kIOPMAssertionTypePreventUserIdleDisplaySleep) while held. Built only on Apple platforms.
class MacPowerAssertion : public WakeLock
{
    Q_OBJECT

public:
    using WakeLock::WakeLock;
    ~MacPowerAssertion() override;

    [[nodiscard]] bool isHeld() const override { return m_held; }

protected:
    void engage(const QString &reason) override;
    void disengage() override;

private:
    std::uint32_t m_assertion = 0; // an IOPMAssertionID while m_held
    bool m_held = false;
};

} // namespace quillar
