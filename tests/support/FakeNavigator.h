#pragma once

#include "platform/Navigator.h"
#ifndef Q_MOC_RUN // moc cannot read <coroutine>
#include "platform/Completion.h"
#endif

#include <QHash>
#include <QList>

namespace quillar::test {

// A navigator that records pushes, replacements and pops; a pushed screen
// stays "open" until the test closes it with closeTop() or close().
class FakeNavigator : public Navigator
{
    Q_OBJECT
public:
    struct Entry
    {
        int id;
        QString screen;
        QVariantMap properties;
        bool open = true;
    };

    QList<Entry> pushed;
    QList<Entry> replaced;
    QList<QVariant> popped; // results given to pop()
    // Called synchronously at each push (after it is recorded), e.g. to sign in
    // the way an AuthScreen would.
    std::function<void(const Entry &)> onPush;

    // Screens still open complete without a result, and closed ones whose
    // waiter has not resumed yet resume with theirs: whatever waits for them
    // finishes now instead of staying suspended past the end of the test.
    ~FakeNavigator() override;

    QCoro::Task<QVariant> push(QString screen, QVariantMap properties = {}) override;
    void replace(QObject *current, QString screen, QVariantMap properties = {}) override;
    void pop(QObject *current, QVariant result = {}) override;

    // Closes pushed screen number `index` (in push order) with `result`.
    void close(int index, const QVariant &result = {});
    // Closes the most recently pushed screen that is still open.
    void closeTop(const QVariant &result = {});
    [[nodiscard]] int openCount() const;

signals:
    void closed(int id, const QVariant &result);

private:
    int m_nextId = 0;
    // By entry id, closed or not: a close whose waiter has not resumed yet is
    // resumed when the navigator goes.
    QHash<int, Completion<QVariant>> m_closes;
};

} // namespace quillar::test
