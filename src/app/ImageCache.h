#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

class QNetworkAccessManager;
class QJSEngine;
class QQmlEngine;

namespace quillar {

// Reads the picture at `path` in the one format `format` ("png", "jpeg"), scaled to
// `scaledSize` when that is valid. Qt's own ways of reading a file (QImage, QIcon::addFile, an
// Image with a file source) first offer it to every image-format plugin, which loads all ten
// of them and the libraries they bring (TIFF, WebP, MNG, lcms2, Qt SVG) to read a PNG that Qt
// reads by itself. Returns a null image when the file is missing or not in that format.
QImage readImageAs(const QString &path, const QByteArray &format, QSize scaledSize = {});

// An icon made of every PNG in the folder `directory` (one per size), each read with
// readImageAs.
QIcon iconFromPngs(const QString &directory);

// The app's own pictures, compiled in under qrc:/assets/, for QML: "image://asset/<file>" is
// ":/assets/<file>", read in the format its suffix names (readImageAs) and scaled as an Image
// with PreserveAspectFit scales a file of its own: one side of the size asked for scales the
// other with it; with both, the picture covers both.
class AssetImageProvider : public QQuickImageProvider
{
public:
    AssetImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// The addresses of the app's own pictures, as the QML singleton "Assets". Made once per
// engine, it gives that engine the "asset" image provider if it has none.
class Assets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl logo READ logo CONSTANT)
public:
    static Assets *create(QQmlEngine *engine, QJSEngine *);

    // The wordmark shown in the title bar, the side navigation and the sign-in screen.
    [[nodiscard]] static QUrl logo();

private:
    // Private: the engine makes a singleton with a public default constructor without
    // calling create().
    Assets() = default;
};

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
