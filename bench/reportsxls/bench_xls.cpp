// Writes the Excel report and the Excel workbook (.xlsx) of a full data set (64000 temperature and
// humidity samples, a curve picture) and prints the time each takes and the file size.
//   bench_xls [samples] [workbook path]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "core/mytamsel.h"
#include "reports/ExcelReport.h"
#include "reports/XlsxReport.h"

// Builds everything a report needs in memory, a drawn picture saved as PNG, a status record and a
// sample set from sine and cosine curves, then hands the same input to the two writers in turn.
// The clock starts after this preparation, so drawing and encoding the picture stay out of both
// times. A failed first report does not stop the second, but either failure makes the exit code 1.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? std::atoi(argv[1]) : tamseldevice::kCapacity;
    QTemporaryDir dir;
    // Without a path, both reports go into the temporary directory and vanish with it; a given
    // path keeps them.
    const QString xls =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("bench.xls"));
    mytamsel::setLanguage(qEnvironmentVariable("TAMSEL_LANG", QStringLiteral("en")));

    // A picture shaped like the curve picture.
    QImage img(1204, 428, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until filled.
    img.fill(Qt::white);
    {
        // The block ends the painter before the picture is saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        for (int x = 60; x < 1204; x += 100)
            p.drawLine(x, 20, x, 400);
        for (int y = 20; y < 420; y += 40)
            p.drawLine(60, y, 1180, y);
        QPolygonF t, h;
        for (int x = 60; x < 1180; ++x) {
            t << QPointF(x, 210 + 120 * std::sin(x / 90.0));
            h << QPointF(x, 210 + 80 * std::cos(x / 60.0));
        }
        p.setPen(QPen(Qt::red, 2));
        p.drawPolyline(t);
        p.setPen(QPen(Qt::blue, 2));
        p.drawPolyline(h);
    }
    const QString png = dir.filePath(QStringLiteral("tmpplot.png"));
    img.save(png, "PNG");

    status_response st{};
    st.product_type[1] = 42;
    st.iMin1 = 1;
    // The curves below pass all four values: temperatures run from about -150 to 350, humidities
    // from about 150 to 850.
    setBe16(st.iUptemp, 300);
    setBe16(st.iDowntemp, -100);
    setBe16(st.iupshidu, 800);
    setBe16(st.idownshidu, 200);
    setBe16(st.iYear3, 2024);
    st.iMon3 = 1;
    st.iDay3 = 1;
    setBe16(st.iRecorditems, samples);
    memcpy(st.productinf, "BENCH", 5);
    tamseldevice dev;
    dev.year = 2024;
    dev.mon = 1;
    dev.day = 1;
    dev.recordinterval = 60;
    for (int i = 0; i < samples; ++i) {
        dev.temp[i] = static_cast<int16_t>(100 + 250 * std::sin(i / 300.0));
        dev.humi[i] = static_cast<int16_t>(500 + 350 * std::cos(i / 200.0));
    }
    dev.iDowntempCount = samples;
    dev.iDownhumiCount = samples;
    // Set by hand from each curve's middle and swing, 100 ± 250 and 500 ± 350. The casts drop
    // fractions, so the samples can stop just short: i = 471 gives 349.
    dev.imaxtemp = 350;
    dev.imintemp = -150;
    dev.ipjtemp = 100;
    dev.imaxhumi = 850;
    dev.iminhumi = 150;
    dev.ipjhumi = 500;

    QElapsedTimer timer;
    timer.start();
    // Holds pointers to st and dev, which must outlive both writers.
    const ReportData data{&st, &dev, QStringLiteral("yyyy-MM-dd HH:mm:ss"), png};
    const bool ok = savexls(xls, data);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("samples %d: %.3f s, %lld bytes%s\n", samples, seconds,
                static_cast<long long>(QFileInfo(xls).size()), ok ? "" : " (FAILED)");
    // bench.xls becomes bench.xlsx beside it.
    const QString xlsx = xls + QStringLiteral("x");
    timer.restart();
    const bool okx = savexlsx(xlsx, data);
    std::printf("xlsx samples %d: %.3f s, %lld bytes%s\n", samples, timer.nsecsElapsed() / 1e9,
                static_cast<long long>(QFileInfo(xlsx).size()), okx ? "" : " (FAILED)");
    return ok && okx ? 0 : 1;
}
