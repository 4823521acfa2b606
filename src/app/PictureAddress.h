#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// The image address a network picture is asked for by ("image://net/..."), decided once the
// item's changes of the moment have settled: an item sized in two steps, or made and taken away
// again while a view scrolls, asks for nothing in between.
//
// The address holds the corner radius in the pixels the picture is decoded at, never the item's
// size: a resized item asks again through its image's decode size alone, once, at the new size.
// Being set outside the item's own property changes, the address never reaches the image while
// the image is announcing a change of its decode size (a picture the cache holds finishes loading
// as its address is written, and would wake a binding on that size while it writes).
//
// The address is empty while there is no network address, while the item has no area, and while
// the picture is to be let go (`released`).
class PictureAddress : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The picture's network address; empty for none.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    // Cut to the item's shape (and its corners rounded), or left whole.
    Q_PROPERTY(bool cropped READ cropped WRITE setCropped NOTIFY croppedChanged)
    // The corner radius, in the item's units.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // Device pixels per item unit where the picture is shown.
    Q_PROPERTY(qreal devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY
                   devicePixelRatioChanged)
    // The item's size.
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    // Let the picture go for now (it is not shown and need not be held).
    Q_PROPERTY(bool released READ released WRITE setReleased NOTIFY releasedChanged)
    // The image address to load; empty for none.
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)

public:
    explicit PictureAddress(QObject *parent = nullptr);

    [[nodiscard]] QString source() const { return m_source; }
    void setSource(const QString &source);
    [[nodiscard]] bool cropped() const { return m_cropped; }
    void setCropped(bool cropped);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] qreal devicePixelRatio() const { return m_devicePixelRatio; }
    void setDevicePixelRatio(qreal ratio);
    [[nodiscard]] QSizeF size() const { return m_size; }
    void setSize(QSizeF size);
    [[nodiscard]] bool released() const { return m_released; }
    void setReleased(bool released);
    [[nodiscard]] QString address() const { return m_address; }

    // The address for these inputs, as `address` becomes once they settle.
    [[nodiscard]] static QString addressFor(const QString &source, bool cropped, qreal radius,
                                            qreal devicePixelRatio, QSizeF size, bool released);

signals:
    void sourceChanged();
    void croppedChanged();
    void radiusChanged();
    void devicePixelRatioChanged();
    void sizeChanged();
    void releasedChanged();
    void addressChanged();

private:
    void scheduleUpdate();
    void update();

    QString m_source;
    bool m_cropped = true;
    qreal m_radius = 0;
    qreal m_devicePixelRatio = 1;
    QSizeF m_size;
    bool m_released = false;
    QString m_address;
    bool m_updateScheduled = false;
};

} // namespace quillar
