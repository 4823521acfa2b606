/*
 * Keeps each pushed screen as a suspended coroutine: push() records an entry and waits on a
 * completion stored under its id. close() or the destructor completes it with the result.
 */
#include "FakeNavigator.h"

namespace quillar::test {

FakeNavigator::~FakeNavigator()
{
    if (Navigator::instance() == this) {
        Navigator::setInstance(nullptr);
    }
    // Copied out and cleared first, so code that runs during a resume finds no entries here.
    const QList<Completion<QVariant>> open = m_closes.values();
    m_closes.clear();
    for (const Completion<QVariant> &close : open) {
        close.resumeNow();
    }
}

QCoro::Task<QVariant> FakeNavigator::push(QString screen, QVariantMap properties)
{
    const int id = m_nextId++;
    const Completion<QVariant> close;
    m_closes.insert(id, close);
    pushed.append({id, screen, properties});
    if (onPush) {
        onPush(pushed.last());
    }
    co_return co_await close;
}

void FakeNavigator::replace(QObject * /*current*/, QString screen, QVariantMap properties)
{
    // Shares the id counter with push(), so ids are not indexes: push, replace, push gives the
    // pushed entries ids 0 and 2.
    replaced.append({m_nextId++, screen, properties});
}

void FakeNavigator::pop(QObject * /*current*/, QVariant result)
{
    popped.append(result);
}

void FakeNavigator::close(int index, const QVariant &result)
{
    Entry &e = pushed[index];
    if (!e.open) {
        return;
    }
    e.open = false;
    m_closes.value(e.id).completeQueued(result);
    emit closed(e.id, result);
}

void FakeNavigator::closeTop(const QVariant &result)
{
    for (int i = static_cast<int>(pushed.size()) - 1; i >= 0; --i) {
        if (pushed[i].open) {
            close(i, result);
            return;
        }
    }
}

int FakeNavigator::openCount() const
{
    return static_cast<int>(
        std::count_if(pushed.begin(), pushed.end(), [](const Entry &e) { return e.open; }));
}

} // namespace quillar::test
