#include "app/ImageCache.h"

#include "service/HttpSupport.h"

#include <algorithm>
#include <memory>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGTexture>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

namespace quillar {

namespace {

class NetworkImageResponse;

// How a picture is to fill its item, asked for in the image's address:
// "fill/<corner radius>/<address>" crops it to the item's shape (as a crop-to-fill view shows
// it) and cuts its corners round, the radius given in the pixels of the size asked for; a bare
// address leaves it whole. The address does not change with the item's size, so an item that
// is resized asks again through its size alone.
struct Shape
{
    bool fill = false;
    qreal radius = 0; // in pixels of the requested size
};

// Splits the shape off the front of an image id; what is left is the encoded address.
Shape takeShape(QString &id)
{
    static const QString prefix = QStringLiteral("fill/");
    if (!id.startsWith(prefix)) {
        return {};
    }
    const qsizetype slash = id.indexOf(QLatin1Char('/'), prefix.size());
    if (slash < 0) {
        return {};
    }
    bool radiusOk = false;
    const qreal radius =
        QStringView(id).sliced(prefix.size(), slash - prefix.size()).toDouble(&radiusOk);
    if (!radiusOk) {
        return {};
    }
    id = id.mid(slash + 1);
    return {true, radius};
}

// What the UI thread and the image thread share about one request.
struct Shared
{
    QMutex mutex;
    NetworkImageResponse *response = nullptr; // cleared when the response goes
    QImage image;
    QString error;
    bool finished = false;  // the response has said so
    bool cancelled = false; // the engine no longer wants the image
    // Used on the UI thread only.
    QPointer<QNetworkReply> reply;
};

// Hands a decoded picture to the scene graph once. The renderer keeps its own copy (with a
// software renderer, in this process's memory), so the decoded one is let go as soon as the
// texture is made: a page of pictures is held once, not twice. Pictures go into textures of
// their own rather than the shared atlas, which would be reserved at the window's size
// whatever the pictures need.
class UploadOnceTextureFactory : public QQuickTextureFactory
{
public:
    explicit UploadOnceTextureFactory(QImage image)
        : m_image(std::move(image)), m_size(m_image.size()),
          m_bytes(static_cast<int>(m_image.sizeInBytes()))
    {}

    QSGTexture *createTexture(QQuickWindow *window) const override
    {
        const QMutexLocker lock(&m_mutex);
        QSGTexture *texture = window->createTextureFromImage(m_image);
        m_image = QImage();
        return texture;
    }
    [[nodiscard]] QSize textureSize() const override { return m_size; }
    [[nodiscard]] int textureByteCount() const override { return m_bytes; }
    [[nodiscard]] QImage image() const override
    {
        const QMutexLocker lock(&m_mutex);
        return m_image;
    }

private:
    mutable QMutex m_mutex;
    mutable QImage m_image;
    QSize m_size;
    int m_bytes;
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
        if (m_shared->image.isNull()) {
            return nullptr;
        }
        return new UploadOnceTextureFactory(m_shared->image);
    }
    QString errorString() const override
    {
        const QMutexLocker lock(&m_shared->mutex);
        return m_shared->error;
    }
    // The engine gives up on the image (its item went, or the engine itself is
    // going). It frees a response only once the response has finished, so a
    // cancelled one finishes at once; the download stops on the UI thread.
    void cancel() override
    {
        {
            const QMutexLocker lock(&m_shared->mutex);
            if (m_shared->finished || m_shared->cancelled) {
                return;
            }
            m_shared->cancelled = true;
            m_shared->error = QStringLiteral("Cancelled");
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared = m_shared] {
                // A download that has already ended (its error or data waiting to be handled)
                // is left to end as it would; aborting it would end it a second time.
                // One that failed already while its body still arrives (a missing picture's
                // error page) is not failed again: deleting it ends its transfer.
                if (shared->reply && !http::abortRunning(shared->reply) &&
                    shared->reply->isRunning()) {
                    shared->reply->deleteLater();
                }
            },
            Qt::QueuedConnection);
        emit finished();
    }

private:
    std::shared_ptr<Shared> m_shared;
};

void finish(const std::shared_ptr<Shared> &shared, QImage image, QString error)
{
    const QMutexLocker lock(&shared->mutex);
    if (shared->finished || shared->cancelled) {
        return;
    }
    shared->finished = true;
    shared->image = std::move(image);
    shared->error = std::move(error);
    if (shared->response != nullptr) {
        emit shared->response->finished();
    }
}

// The centre of `image` in the shape of `box` (at the image's scale), with its corners cut
// round by `radius` pixels.
QImage cropped(const QImage &image, QSize box, qreal radius)
{
    box = box.scaled(image.size(), Qt::KeepAspectRatio);
    const QPoint origin((image.width() - box.width()) / 2, (image.height() - box.height()) / 2);
    if (radius <= 0) {
        return image.copy(QRect(origin, box));
    }
    QImage out(box, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QBrush brush(image);
    brush.setTransform(QTransform::fromTranslate(-origin.x(), -origin.y()));
    painter.setBrush(brush);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), radius, radius);
    painter.end();
    return out;
}

// The format of a downloaded picture, from its first bytes, for the formats the service
// serves; empty for anything else, which is then recognised the slow way.
QByteArray formatOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF")) {
        return QByteArrayLiteral("jpeg");
    }
    if (bytes.startsWith("\x89PNG\r\n\x1A\n")) {
        return QByteArrayLiteral("png");
    }
    return {};
}

// Decodes a picture no larger than it is drawn: scaled down (never up) to cover
// `requestedSize`, then shaped as asked.
QImage decode(QByteArray bytes, const QSize &requestedSize, const Shape &shape)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // A recognised format goes straight to its reader: without one, Qt asks every
    // image-format plugin in turn (loading each and its libraries) before the JPEG one.
    if (const QByteArray format = formatOf(bytes); !format.isEmpty()) {
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }
    const bool sized = requestedSize.isValid() && !requestedSize.isEmpty();
    if (sized) {
        const QSize size = reader.size();
        const QSize covering = size.scaled(requestedSize, Qt::KeepAspectRatioByExpanding);
        if (size.isValid() && covering.width() < size.width()) {
            reader.setScaledSize(covering);
        }
    }
    QImage image = reader.read();
    if (image.isNull() || !shape.fill) {
        return image;
    }
    const QSize box = sized ? requestedSize : image.size();
    // The radius is given in the box's pixels; the picture is cut at its own scale.
    const QSize shaped = box.scaled(image.size(), Qt::KeepAspectRatio);
    const qreal scale = static_cast<qreal>(shaped.width()) / box.width();
    return cropped(image, box, shape.radius * scale);
}

// The size an Image with PreserveAspectFit decodes a file of `original` pixels at, given the
// size it asks for (its sourceSize): scaled by the side given, or by the larger of the two
// scales when both are. Invalid when nothing is asked, and the picture stays as it is.
QSize fittedSize(QSize original, QSize requested)
{
    if (original.isEmpty() || (requested.width() <= 0 && requested.height() <= 0)) {
        return {};
    }
    qreal scale = 0;
    if (requested.width() > 0) {
        scale = static_cast<qreal>(requested.width()) / original.width();
    }
    if (requested.height() > 0) {
        scale = std::max(scale, static_cast<qreal>(requested.height()) / original.height());
    }
    return {qRound(original.width() * scale), qRound(original.height() * scale)};
}

} // namespace

QImage readImageAs(const QString &path, const QByteArray &format, QSize scaledSize)
{
    QImageReader reader(path, format);
    // With the format fixed and detection off, only that format's reader is tried.
    reader.setAutoDetectImageFormat(false);
    if (scaledSize.isValid()) {
        reader.setScaledSize(scaledSize);
    }
    return reader.read();
}

QIcon iconFromPngs(const QString &directory)
{
    QIcon icon;
    const QDir folder(directory);
    for (const QString &file : folder.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QImage image = readImageAs(folder.filePath(file), "png");
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

AssetImageProvider::AssetImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage AssetImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // A file name, no path: only the assets folder is served.
    if (id.isEmpty() || id.contains(QLatin1Char('/'))) {
        return {};
    }
    const QString path = QStringLiteral(":/assets/") + id;
    QByteArray format = QFileInfo(id).suffix().toLower().toLatin1();
    if (format == "jpg") {
        format = QByteArrayLiteral("jpeg");
    }
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    const QSize original = reader.size();
    if (size != nullptr) {
        *size = original;
    }
    if (const QSize scaled = fittedSize(original, requestedSize); scaled.isValid()) {
        reader.setScaledSize(scaled);
    }
    return reader.read();
}

Assets *Assets::create(QQmlEngine *engine, QJSEngine *)
{
    if (engine->imageProvider(QStringLiteral("asset")) == nullptr) {
        engine->addImageProvider(QStringLiteral("asset"), new AssetImageProvider);
    }
    return new Assets;
}

QUrl Assets::logo()
{
    return QUrl(QStringLiteral("image://asset/quillar-logo.png"));
}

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
        // Owned by the provider, so the engine that owns the provider takes the downloads
        // (and their replies) with it when it goes.
        m_manager = new QNetworkAccessManager(this);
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
    const Shape shape = takeShape(address);
    const QUrl url(QUrl::fromPercentEncoding(address.toUtf8()));
    if (!url.isValid() || url.scheme().isEmpty()) {
        finish(shared, {}, QStringLiteral("No image address"));
        return response;
    }
    // The network work happens on the UI thread, where the provider and its manager live; a
    // request still queued when the provider goes is dropped with it.
    QMetaObject::invokeMethod(
        this,
        [this, shared, url, requestedSize, shape] {
            {
                const QMutexLocker lock(&shared->mutex);
                if (shared->cancelled) {
                    return;
                }
            }
            QNetworkRequest request(url);
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 QNetworkRequest::PreferCache);
            QNetworkReply *reply = manager()->get(request);
            shared->reply = reply;
            QObject::connect(
                reply, &QNetworkReply::finished, reply, [reply, shared, requestedSize, shape] {
                    reply->deleteLater();
                    if (reply->error() != QNetworkReply::NoError) {
                        finish(shared, {}, reply->errorString());
                        return;
                    }
                    // Decoding (and cropping) is left to a worker thread, so a
                    // page full of pictures never holds up the UI thread.
                    QThreadPool::globalInstance()->start(
                        [shared, requestedSize, shape, bytes = reply->readAll()] {
                            QImage image = decode(bytes, requestedSize, shape);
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
