/*
 * Runs the poppler command-line programs and turns what they print into strings, a page count,
 * word boxes or a picture. Every function goes through runTool, which blocks until the program
 * ends and hands back its standard output. When that output is empty, pdfPageCount gives -1 and
 * pdfPageWords an empty list, so a failed run shows up in the tests' comparisons.
 */
#include "tests/reports/PopplerTools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

QString runTool(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    // False also when the program could not be started, so a tool that is not installed reads as
    // empty output.
    if (!p.waitForFinished(120000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfInfo(const QString &path) {
    return runTool("pdfinfo", {path});
}

int pdfPageCount(const QString &path) {
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(pdfInfo(path));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfPageText(const QString &path, int page) {
    const QString n = QString::number(page);
    return runTool("pdftotext", {"-layout", "-f", n, "-l", n, path, "-"});
}

QList<PdfWord> pdfPageWords(const QString &path, int page) {
    const QString n = QString::number(page);
    const QString html = runTool("pdftotext", {"-bbox", "-f", n, "-l", n, path, "-"});
    static const QRegularExpression re(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<PdfWord> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

QString pdfFonts(const QString &path) {
    return runTool("pdffonts", {path});
}

QImage pdfPageImage(const QString &path, int page, int dpi) {
    QTemporaryDir dir;
    const QString n = QString::number(page);
    const QString out = dir.filePath("page");
    // With -singlefile the tool adds only ".png" to the name, without a page number.
    runTool("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", n, "-l", n, "-singlefile", path, out});
    return QImage(out + ".png");
}
