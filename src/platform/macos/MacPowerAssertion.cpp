/*
 * Turns the first acquire and the last release into creating and releasing one IOKit assertion,
 * with m_held recording whether that assertion exists.
 */
#include "platform/macos/MacPowerAssertion.h"

#include "platform/Log.h"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/pwr_mgt/IOPMLib.h>

namespace quillar {

MacPowerAssertion::~MacPowerAssertion()
{
    if (m_held) {
        IOPMAssertionRelease(static_cast<IOPMAssertionID>(m_assertion));
    }
}

void MacPowerAssertion::engage(const QString &reason)
{
    if (m_held) {
        return;
    }
    CFStringRef name = reason.toCFString();
    IOPMAssertionID id = 0;
    const IOReturn result = IOPMAssertionCreateWithName(
        kIOPMAssertionTypePreventUserIdleDisplaySleep, kIOPMAssertionLevelOn, name, &id);
    // toCFString() hands the string over to the caller, so it is released here, before the result
    // splits success from failure.
    CFRelease(name);
    // A refusal leaves m_held false: the matching disengage() then does nothing, and the next
    // attempt comes when the holder count leaves zero again.
    if (result != kIOReturnSuccess) {
        qCDebug(lcPlatform) << "The display could not be kept awake:" << result;
        return;
    }
    m_assertion = id;
    m_held = true;
    Q_EMIT heldChanged(true);
}

void MacPowerAssertion::disengage()
{
    if (!m_held) {
        return;
    }
    IOPMAssertionRelease(static_cast<IOPMAssertionID>(m_assertion));
    // The state is cleared before the signal, so a slot that asks isHeld() gets the new answer.
    m_held = false;
    m_assertion = 0;
    Q_EMIT heldChanged(false);
}

} // namespace quillar
