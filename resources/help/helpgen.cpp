// Turns one HTML user guide into a paginated PDF: tamsel-helpgen <guide.html> <out.pdf>
// Images are looked up relative to the HTML file, so the guide can show the toolbar icons.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

namespace {
// Loads the guide's pictures from the folder of the HTML file, drawn large enough to stay sharp when
// the page shows them small (SVG icons come through Qt's image plug-in).
class GuideDocument : public QTextDocument {
public:
    explicit GuideDocument(const QString &dir) : m_dir(dir) {}

protected:
    QVariant loadResource(int type, const QUrl &name) override {
        if (type != QTextDocument::ImageResource)
            return QTextDocument::loadResource(type, name);
        QImageReader reader(QDir(m_dir).filePath(name.toString()));
        if (reader.format() == "svg")
            reader.setScaledSize(QSize(128, 128));
        const QImage img = reader.read();
        if (img.isNull())
            std::fprintf(stderr, "tamsel-helpgen: cannot load picture %s\n", qPrintable(name.toString()));
        return img;
    }

private:
    QString m_dir;
};
} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tamsel-helpgen <guide.html> <out.pdf>\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QFile f(in);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tamsel-helpgen: cannot read %s\n", argv[1]);
        return 1;
    }

    GuideDocument doc(QFileInfo(in).absolutePath());
    QFont font;
    // Latin text in a plain sans face; Chinese falls through to a face that covers it.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setHtml(QString::fromUtf8(f.readAll()));

    QPdfWriter pdf(out);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // The document adds its own margins of 2 cm when it paginates.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(300);
    pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
    pdf.setCreator(QStringLiteral("Tamsel"));
    doc.print(&pdf);
    if (!QFileInfo(out).exists() || QFileInfo(out).size() == 0) {
        std::fprintf(stderr, "tamsel-helpgen: nothing written to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
