/*
 * Builds the image address that NetworkImageProvider takes apart again. A setter given a changed
 * value stores it, emits its signal and queues an update, so several changes made before the event
 * loop runs end in one recomputation. The update hands all the fields to addressFor, which keeps
 * no state, and signals only when the text differs.
 */
#include "app/PictureAddress.h"

#include <QMetaObject>
#include <QUrl>

namespace quillar {

PictureAddress::PictureAddress(QObject *parent) : QObject(parent) {}

void PictureAddress::setSource(const QString &source)
{
    if (m_source != source) {
        m_source = source;
        emit sourceChanged();
        scheduleUpdate();
    }
}

void PictureAddress::setCropped(bool cropped)
{
    if (m_cropped != cropped) {
        m_cropped = cropped;
        emit croppedChanged();
        scheduleUpdate();
    }
}

void PictureAddress::setRadius(qreal radius)
{
    if (!qFuzzyCompare(m_radius, radius)) {
        m_radius = radius;
        emit radiusChanged();
        scheduleUpdate();
    }
}

void PictureAddress::setDevicePixelRatio(qreal ratio)
{
    if (!qFuzzyCompare(m_devicePixelRatio, ratio)) {
        m_devicePixelRatio = ratio;
        emit devicePixelRatioChanged();
        scheduleUpdate();
    }
}

void PictureAddress::setSize(QSizeF size)
{
    if (m_size != size) {
        m_size = size;
        emit sizeChanged();
        scheduleUpdate();
    }
}

void PictureAddress::setReleased(bool released)
{
    if (m_released != released) {
        m_released = released;
        emit releasedChanged();
        scheduleUpdate();
    }
}

QString PictureAddress::addressFor(const QString &source, bool cropped, qreal radius,
                                   qreal devicePixelRatio, QSizeF size, bool released)
{
    // Written as negated comparisons so that a NaN side is turned away too, which `<= 0` would let
    // through.
    if (source.isEmpty() || released || !(size.width() > 0) || !(size.height() > 0)) {
        return {};
    }
    QString address = QStringLiteral("image://net/");
    if (cropped) {
        // A radius of 8 at a ratio of 1.5 gives "fill/12/", which takeShape reads back as 12
        // pixels.
        address +=
            QStringLiteral("fill/") + QString::number(radius * devicePixelRatio) + QLatin1Char('/');
    }
    // Slashes in the source are encoded too, so the one after the radius stays the separator.
    return address + QString::fromLatin1(QUrl::toPercentEncoding(source));
}

void PictureAddress::scheduleUpdate()
{
    if (m_updateScheduled) {
        return;
    }
    m_updateScheduled = true;
    // Bound to this object: dropped if it goes first.
    QMetaObject::invokeMethod(this, &PictureAddress::update, Qt::QueuedConnection);
}

void PictureAddress::update()
{
    // Cleared before anything is emitted, so a setter called from an addressChanged handler can
    // queue another update.
    m_updateScheduled = false;
    const QString address =
        addressFor(m_source, m_cropped, m_radius, m_devicePixelRatio, m_size, m_released);
    if (address != m_address) {
        m_address = address;
        emit addressChanged();
    }
}

} // namespace quillar
