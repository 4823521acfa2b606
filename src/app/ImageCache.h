#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>

class QNetworkAccessManager;

namespace quillar {

// Network images for QML ("image://net/<percent-encoded address>"), loaded on
// the UI thread's network manager through a disk cache in the user's cache
// folder. Each image request owns its reply outright, so a request cancelled
// while the views rebuild can never hand its picture to another one. Images
// never carry the service's credentials.
class NetworkImageProvider : public QQuickAsyncImageProvider
{
public:
    // An empty folder means <user cache>/images.
    explicit NetworkImageProvider(QString cacheDirectory = {});

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;

    // The manager images are fetched with (UI thread, disk cache attached).
    QNetworkAccessManager *manager();

private:
    QString m_directory;
    QNetworkAccessManager *m_manager = nullptr;
};

} // namespace quillar
