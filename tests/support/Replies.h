#pragma once

// Service replies for the fixture server: whole replies kept as files under
// tests/fixtures/replies, and the service's envelopes around a value made in the test.

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

namespace quillar::test {

// The reply stored as tests/fixtures/replies/<name>.json. A missing file ends the test run: every
// test that names one needs it.
inline QByteArray reply(const QString &name)
{
    QFile file(QStringLiteral(QUILLAR_FIXTURES_DIR "/replies/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("no reply fixture %s", qPrintable(file.fileName()));
    }
    return file.readAll().trimmed();
}

inline QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A successful reply carrying `data`.
inline QByteArray envelope(const QJsonValue &data)
{
    return json(QJsonObject{{QStringLiteral("data"), data}});
}

// A failed reply with the service's `message`.
inline QByteArray errorBody(const QString &message)
{
    return json(
        QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}});
}

} // namespace quillar::test
