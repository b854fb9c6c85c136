#include "filing/ReportFiles.h"

#include "analysis/CsvExport.h"
#include "core/DateFormatter.h"
#include "core/OutputFiles.h"
#include "display/ChartPoint.h"
#include "display/CurvePainter.h"
#include "reports/ExcelReport.h"
#include "reports/PdfReport.h"
#include "reports/ReportInput.h"
#include "reports/TextReport.h"
#include "reports/XlsxReport.h"
#include "settings/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace filing {
namespace {
std::vector<ChartPoint> chartPoints(const std::vector<int16_t> &values, int n) {
    std::vector<ChartPoint> pts(static_cast<size_t>(std::max(0, n)));
    for (int i = 0; i < n; ++i)
        pts[i] = {static_cast<float>(i), static_cast<float>(values[i])};
    return pts;
}

// The curve picture as the window paints it after a download or a reopening: both curves when the
// data set has humidity, else the temperature alone, at the default view.
bool writePicture(const QString &path, const status_response &st, const tamseldevice &dev, bool failTemp,
                  bool failHumi, const DateFormatter &formatter) {
    const auto temp = chartPoints(dev.temp, dev.iDowntempCount);
    const auto humi = chartPoints(dev.humi, dev.iDownhumiCount);
    CurveData d;
    d.tmppt = temp.data();
    d.temp_count = static_cast<int>(temp.size());
    d.humpt = humi.data();
    d.humi_count = static_cast<int>(humi.size());
    d.plotaction = dev.havehumi ? 0 : 2;
    d.failTemp = failTemp;
    d.failHumi = failHumi;
    d.dev = &dev;
    d.status = &st;
    d.formatter = &formatter;
    QImage img(CurvePainter::kPictureWidth, CurvePainter::kPictureHeight, QImage::Format_RGB32);
    {
        QPainter p(&img);
        CurvePainter painter;
        painter.paint(p, img.width(), img.height(), d, CurveViewState{}, CurvePainter::Picture);
    }
    return img.save(path, "PNG");
}

enum class Written { Yes, No, Stopped };

// Runs the writer on a temporary file beside target and renames it over target, unless stopped() holds
// once the writer is done: the temporary file is removed then.
Written writeInPlace(const QString &target, const std::function<bool(const QString &)> &writer,
                     const std::function<bool()> &stopped) {
    const QFileInfo info(target);
    // What a run killed while it wrote here left behind goes first; this run's file is named for it.
    removeStaleTemporaries(target);
    QTemporaryFile temp(temporaryTemplate(target));
    if (!temp.open())
        return Written::No;
    const QString part = temp.fileName();
    temp.close();
    // The temporary file is private; the report gets the permissions a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool whole = writer(part) && QFileInfo(part).size() > 0;
    if (stopped())
        return Written::Stopped; // the temporary file goes with temp
    const bool ok = whole && ::chmod(QFile::encodeName(part).constData(), 0666 & ~mask) == 0 &&
                    std::rename(QFile::encodeName(part).constData(),
                                QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    if (ok)
        temp.setAutoRemove(false);
    return ok ? Written::Yes : Written::No;
}
} // namespace

ReportOutcome writeReports(const ReportRequest &request, const std::shared_ptr<const DataSet> &set,
                           const std::function<bool()> &stopped, std::optional<PaperSize> paper) {
    ReportOutcome outcome;
    const DateFormatter formatter(currentDateTimePattern());
    ReportData data = reportInput(set, formatter.pattern(), QString());
    if (paper)
        data.options.paper = *paper;
    const status_response &st = set->status;
    const tamseldevice &dev = set->samples;

    // The picture goes into a directory of our own: the window's tmpplot.png stays the window's.
    QTemporaryDir pictureDir;
    if (!request.xls.isEmpty() || !request.pdf.isEmpty() || !request.xlsx.isEmpty()) {
        const QString picture = pictureDir.filePath(QStringLiteral("tmpplot.png"));
        if (pictureDir.isValid() &&
            writePicture(picture, st, dev, set->failureTemp, set->failureHumi, formatter))
            data.tmpplotFile = picture;
    }

    const auto one = [&](const char *kind, const QString &target,
                         const std::function<bool(const QString &)> &writer) {
        if (target.isEmpty())
            return;
        const WrittenFile file{kind, QFileInfo(target).absoluteFilePath()};
        if (stopped()) {
            outcome.interrupted.push_back(file);
            return;
        }
        switch (writeInPlace(target, writer, stopped)) {
        case Written::Yes:
            outcome.written.push_back(file);
            break;
        case Written::No:
            outcome.failed.push_back({kind, target});
            break;
        case Written::Stopped:
            outcome.interrupted.push_back(file);
            break;
        }
    };
    one("csv", request.csv, [&](const QString &p) { return writeCsv(p, dev, status::fahrenheit(st)); });
    one("txt", request.txt, [&](const QString &p) { return save2txt(p, data); });
    one("xls", request.xls, [&](const QString &p) { return savexls(p, data); });
    one("xlsx", request.xlsx, [&](const QString &p) { return savexlsx(p, data); });
    one("pdf", request.pdf, [&](const QString &p) { return writePdfReport(p, data); });
    return outcome;
}

} // namespace filing
