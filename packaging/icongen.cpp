// Draws the application icon at the hicolor sizes: tamsel-icongen <icon.svg> <outdir> <size>...
// writes <outdir>/<size>x<size>/apps/<name>.png for each size, <name> being the SVG's base name.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Parses the SVG once, then renders it afresh for each size instead of scaling one bitmap. The
// exit code is 2 for missing arguments and 1 for an unreadable icon or a failed write; sizes
// written before a failure stay on disk.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: tamsel-icongen <icon.svg> <outdir> <size>...\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "tamsel-icongen: cannot read %s\n", argv[1]);
        return 1;
    }
    // completeBaseName() cuts only the last suffix, so a dotted name such as org.app.svg gives
    // org.app.
    const QString name = QFileInfo(QString::fromLocal8Bit(argv[1])).completeBaseName();
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The inner block ends the painter before img is saved, so painting on the image is
            // finished by then.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p);
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        const QString out = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !img.save(out)) {
            std::fprintf(stderr, "tamsel-icongen: cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}
