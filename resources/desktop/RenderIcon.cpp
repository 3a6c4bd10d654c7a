// render-icon SVG STEM SIZE...: draws the picture at each size into
// STEM-SIZE.png. Built and run with the project, so that every PNG of the
// desktop's icons is the scalable drawing rendered at that size, not one
// picture scaled; it reads SVG through Qt's image plug-in (libqt6svg6), so
// that no SVG library's headers are needed.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render-icon SVG STEM SIZE...\n");
        return 2;
    }
    // No display is needed to draw into an image.
    char platformOption[] = "-platform", offscreen[] = "offscreen";
    char* qtArgv[] = {argv[0], platformOption, offscreen, nullptr};
    int qtArgc = 3;
    QGuiApplication app(qtArgc, qtArgv);
    const QString svg = QString::fromLocal8Bit(argv[1]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "render-icon: not a size: %s\n", argv[i]);
            return 2;
        }
        QImageReader reader(svg, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "render-icon: %s: %s (Qt's SVG plug-in is libqt6svg6)\n", argv[1],
                         qPrintable(reader.errorString()));
            return 1;
        }
        const QString out = QString::fromLocal8Bit(argv[2]) + QString("-%1.png").arg(size);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(out, "PNG")) {
            std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}
