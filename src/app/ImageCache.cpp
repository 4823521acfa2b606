#include "app/ImageCache.h"

#include <memory>
#include <QCoreApplication>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

namespace quillar {

namespace {

class NetworkImageResponse;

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
                if (shared->reply) {
                    shared->reply->abort();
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

QImage decode(QNetworkReply *reply, const QSize &requestedSize)
{
    QImageReader reader(reply);
    if (requestedSize.isValid() && !requestedSize.isEmpty()) {
        const QSize size = reader.size();
        if (size.isValid()) {
            reader.setScaledSize(size.scaled(requestedSize, Qt::KeepAspectRatioByExpanding));
        }
    }
    return reader.read();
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
    const QUrl url(QUrl::fromPercentEncoding(id.toUtf8()));
    if (!url.isValid() || url.scheme().isEmpty()) {
        finish(shared, {}, QStringLiteral("No image address"));
        return response;
    }
    // The network work happens on the UI thread, where the manager lives.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, shared, url, requestedSize] {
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
                reply, &QNetworkReply::finished, reply, [reply, shared, requestedSize] {
                    reply->deleteLater();
                    if (reply->error() != QNetworkReply::NoError) {
                        finish(shared, {}, reply->errorString());
                        return;
                    }
                    QImage image = decode(reply, requestedSize);
                    if (image.isNull()) {
                        finish(shared, {}, QStringLiteral("The image could not be read"));
                    } else {
                        finish(shared, std::move(image), {});
                    }
                });
        },
        Qt::QueuedConnection);
    return response;
}

} // namespace quillar
