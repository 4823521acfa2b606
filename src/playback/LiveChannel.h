#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// One live channel record of the catalogue ("id", "name", "logo_url", "country_code",
// "country_name", ...), as the service listed it.
//
// It travels through QML as this C++ value, so the record's 64-bit id never becomes a
// JavaScript number (which holds 53 bits): QML only reads texts out of it. A QVariant holding
// it also converts to the plain QJsonObject.
struct LiveChannel
{
    Q_GADGET
    QML_VALUE_TYPE(liveChannel)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString name READ name)

public:
    QJsonObject record;

    // Wraps `record`; also makes the conversion to QJsonObject known to QVariant.
    static LiveChannel of(const QJsonObject &record);

    [[nodiscard]] QString idText() const;
    [[nodiscard]] QString name() const;

    friend bool operator==(const LiveChannel &, const LiveChannel &) = default;
};

} // namespace quillar

Q_DECLARE_METATYPE(quillar::LiveChannel)
