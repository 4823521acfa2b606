#pragma once

#include <chrono>
#include <QCoro/QCoroTask>

class QObject;

namespace quillar {

// Waits for `duration` or until `owner` is destroyed, whichever comes first;
// true when the whole time passed, false when the owner went away (or was
// already gone).
//
// QCoro::sleepFor keeps its timer inside the sleeping coroutine, so a sleep
// whose owner is gone still waits for the event loop to fire it; when the
// program ends first, the coroutine and every caller waiting on it are never
// freed. This sleep ends as its owner is destroyed: the coroutine resumes right
// there, inside the owner's destruction, where the owner's QPointer guards
// already read null, so it must check its guard and touch nothing of the owner.
QCoro::Task<bool> sleepWhileAlive(QObject *owner, std::chrono::milliseconds duration);

} // namespace quillar
