// Renders the application icon from its SVG into PNG files at the sizes the
// build asks for: render-icon ICON.svg SIZE OUT.png [SIZE OUT.png ...]
#include <cstdio>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// Pairs are handled one after another, so PNG files already written stay on disk when a later pair
// fails. Exit status 2 means bad arguments, 1 an SVG that cannot be read or a PNG that cannot be
// written.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The count includes the program's own name: with the SVG and one pair it is 4, and each
    // further pair adds 2, so an odd count means a size without its output path.
    if (args.size() < 4 || args.size() % 2 != 0) {
        std::fprintf(stderr, "usage: render-icon ICON.svg SIZE OUT.png [SIZE OUT.png ...]\n");
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render-icon: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    for (qsizetype i = 2; i + 1 < args.size(); i += 2) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size < 1 || size > 4096) {
            std::fprintf(stderr, "render-icon: bad size %s\n", qPrintable(args.at(i)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show through wherever the SVG draws
        // nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        if (!image.convertToFormat(QImage::Format_ARGB32).save(args.at(i + 1), "PNG")) {
            std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(args.at(i + 1)));
            return 1;
        }
    }
    return 0;
}
