#include "app/ImageCache.h"

#include <memory>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

namespace quillar {

namespace {

class NetworkImageResponse;

// Round corners asked for in the image's address: "rounded/<radius>/<drawn width>/<address>".
struct Corners
{
    qreal radius = 0;
    qreal width = 0;
};

// Splits the corners off the front of an image id; what is left is the encoded address.
Corners takeCorners(QString &id)
{
    static const QString prefix = QStringLiteral("rounded/");
    if (!id.startsWith(prefix)) {
        return {};
    }
    const QStringList parts = id.mid(prefix.size()).split(QLatin1Char('/'));
    if (parts.size() < 3) {
        return {};
    }
    bool radiusOk = false;
    bool widthOk = false;
    Corners corners{parts.at(0).toDouble(&radiusOk), parts.at(1).toDouble(&widthOk)};
    if (!radiusOk || !widthOk) {
        return {};
    }
    id = parts.mid(2).join(QLatin1Char('/'));
    return corners;
}

// What the UI thread and the image thread share about one request.
struct Shared
{
    QMutex mutex;
    NetworkImageResponse *response = nullptr; // cleared when the response goes
    QImage image;
    QString error;
};

class NetworkImageResponse : public QQuickImageResponse
{
public:
    explicit NetworkImageResponse(std::shared_ptr<Shared> shared) : m_shared(std::move(shared))
    {
        m_shared->response = this;
    }
    ~NetworkImageResponse() override
    {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->response = nullptr;
    }
    QQuickTextureFactory *textureFactory() const override
    {
        const QMutexLocker lock(&m_shared->mutex);
        return QQuickTextureFactory::textureFactoryForImage(m_shared->image);
    }
    QString errorString() const override
    {
        const QMutexLocker lock(&m_shared->mutex);
        return m_shared->error;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

void finish(const std::shared_ptr<Shared> &shared, QImage image, QString error)
{
    const QMutexLocker lock(&shared->mutex);
    shared->image = std::move(image);
    shared->error = std::move(error);
    if (shared->response != nullptr) {
        emit shared->response->finished();
    }
}

// The picture's corners cut round with `radius` (in the picture's own pixels), its centre
// cropped to `size` first when one is given, as a crop-to-fill view would show it.
QImage rounded(const QImage &image, QSize size, qreal radius)
{
    if (!size.isValid() || size.isEmpty()) {
        size = image.size();
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QBrush brush(image);
    brush.setTransform(QTransform::fromTranslate((size.width() - image.width()) / 2.0,
                                                 (size.height() - image.height()) / 2.0));
    painter.setBrush(brush);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.end();
    return out;
}

QImage decode(QByteArray bytes, const QSize &requestedSize, const Corners &corners)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const bool sized = requestedSize.isValid() && !requestedSize.isEmpty();
    if (sized) {
        const QSize size = reader.size();
        if (size.isValid()) {
            reader.setScaledSize(size.scaled(requestedSize, Qt::KeepAspectRatioByExpanding));
        }
    }
    QImage image = reader.read();
    if (image.isNull() || corners.radius <= 0) {
        return image;
    }
    // The radius is given for the drawn width; the picture may be decoded larger (high
    // density screens) or, without a requested size, at its own size.
    const QSize target = sized ? requestedSize : image.size();
    const qreal scale =
        corners.width > 0 ? static_cast<qreal>(target.width()) / corners.width : 1.0;
    return rounded(image, target, corners.radius * scale);
}

} // namespace

NetworkImageProvider::NetworkImageProvider(QString cacheDirectory)
    : m_directory(std::move(cacheDirectory))
{
    if (m_directory.isEmpty()) {
        m_directory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                      QStringLiteral("/images");
    }
}

QNetworkAccessManager *NetworkImageProvider::manager()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (m_manager == nullptr) {
        m_manager = new QNetworkAccessManager(QCoreApplication::instance());
        auto *cache = new QNetworkDiskCache(m_manager);
        cache->setCacheDirectory(m_directory);
        cache->setMaximumCacheSize(256LL * 1024 * 1024);
        m_manager->setCache(cache);
        m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return m_manager;
}

QQuickImageResponse *NetworkImageProvider::requestImageResponse(const QString &id,
                                                                const QSize &requestedSize)
{
    auto shared = std::make_shared<Shared>();
    auto *response = new NetworkImageResponse(shared);
    QString address = id;
    const Corners corners = takeCorners(address);
    const QUrl url(QUrl::fromPercentEncoding(address.toUtf8()));
    if (!url.isValid() || url.scheme().isEmpty()) {
        finish(shared, {}, QStringLiteral("No image address"));
        return response;
    }
    // The network work happens on the UI thread, where the manager lives.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, shared, url, requestedSize, corners] {
            QNetworkRequest request(url);
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 QNetworkRequest::PreferCache);
            QNetworkReply *reply = manager()->get(request);
            QObject::connect(
                reply, &QNetworkReply::finished, reply, [reply, shared, requestedSize, corners] {
                    reply->deleteLater();
                    if (reply->error() != QNetworkReply::NoError) {
                        finish(shared, {}, reply->errorString());
                        return;
                    }
                    // Decoding (and cutting the corners) is left to a worker thread, so a
                    // page full of pictures never holds up the UI thread.
                    QThreadPool::globalInstance()->start(
                        [shared, requestedSize, corners, bytes = reply->readAll()] {
                            QImage image = decode(bytes, requestedSize, corners);
                            if (image.isNull()) {
                                finish(shared, {}, QStringLiteral("The image could not be read"));
                            } else {
                                finish(shared, std::move(image), {});
                            }
                        });
                });
        },
        Qt::QueuedConnection);
    return response;
}

} // namespace quillar
