#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

namespace quillar {

// Snack-bar messages, shown one after the other for the usual display time.
// The view binds to `current`; a new message never replaces one being shown.
class MessageQueue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
public:
    static MessageQueue *instance();

    Q_INVOKABLE void show(const QString &text);
    // Ends the message on screen early (its close action) and moves to the next.
    Q_INVOKABLE void dismiss();

    [[nodiscard]] QString current() const { return m_current; }
    [[nodiscard]] bool showing() const { return m_showing; }

    explicit MessageQueue(QObject *parent = nullptr);

signals:
    void currentChanged();

private:
    void next();

    QQueue<QString> m_queue;
    QString m_current;
    bool m_showing = false;
    QTimer m_timer;
};

// Shows `text` as a snack-bar message; `context` is the object asking (kept for
// symmetry with the screens that call it, the message shows over the app).
void showMessage(QObject *context, const QString &text);

} // namespace quillar
