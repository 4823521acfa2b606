#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

namespace quillar {

// Network access for QML images: every image goes through a disk cache in the
// user's cache folder. Images never carry the service's credentials.
class ImageCacheFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // An empty folder means <user cache>/images.
    explicit ImageCacheFactory(QString cacheDirectory = {});
    QNetworkAccessManager *create(QObject *parent) override;

    [[nodiscard]] QString cacheDirectory() const { return m_directory; }

private:
    QString m_directory;
};

} // namespace quillar
