// Report writing for a full data set: 64000 temperature and humidity samples, each the way the
// application writes it. Prints the seconds, the page counts (read from the files written) and the
// sizes of the text report, the automatic PDF report (from copies on the report thread, with the
// longest stall of the main thread's event loop meanwhile), the PDF saved through the save panel (by
// the curve view on the main thread) and printing the report into a PDF printer.
// The printed report's text is read back by pdftotext. The developer log goes to standard error, as
// in the application.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "commands/PdfPrinter.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "dataset/DataSet.h"
#include "reports/PdfReport.h"
#include "reports/ReportInput.h"
#include "reports/TextReport.h"
#include "views/myTamselplotView.h"

namespace {
int pagesOf(const QString &pdf) {
    QPdfDocument doc;
    return doc.load(pdf) == QPdfDocument::Error::None ? doc.pageCount() : -1;
}
long long bytesOf(const QString &path) {
    return static_cast<long long>(QFileInfo(path).size());
}

// Runs the main thread's event loop until done() holds, ticking every 10 ms; returns the longest gap
// between ticks, the longest time the window could not have responded.
template <class Done> qint64 loopUntil(QApplication &app, Done done) {
    QElapsedTimer tick;
    qint64 longest = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, tick.restart());
        if (done())
            app.quit();
    });
    tick.start();
    timer.start();
    app.exec();
    return longest;
}
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Arguments: --no-print to leave printing out; a number to use fewer samples.
    bool print = true;
    int n = tamseldevice::kCapacity;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-print") == 0)
            print = false;
        else if (std::atoi(argv[i]) > 0)
            n = std::min(std::atoi(argv[i]), tamseldevice::kCapacity);
    }

    status_response st{};
    st.product_type[1] = 42;
    st.iMin1 = 1;
    setBe16(st.iUptemp, 300);
    setBe16(st.iDowntemp, -100);
    setBe16(st.iupshidu, 800);
    setBe16(st.idownshidu, 200);
    setBe16(st.iRecorditems, 64000);
    std::memcpy(st.userinf, "Cold store 7", 12);
    auto dev = std::make_unique<tamseldevice>();
    dev->year = 2024;
    dev->mon = 3;
    dev->day = 1;
    dev->hour = 8;
    dev->recordinterval = 60;
    for (int i = 0; i < n; ++i) {
        dev->temp[i] = static_cast<int16_t>(-150 + (i * 7) % 500);
        dev->humi[i] = static_cast<int16_t>(100 + (i * 3) % 800);
    }
    dev->iDowntempCount = dev->iDownhumiCount = dev->data_number = n;
    dev->havehumi = 1;
    DateFormatter formatter(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    // The data set on show, as after a download, which the curve view holds too.
    auto set = std::make_shared<DataSet>();
    set->status = st;
    set->samples = *dev;
    const std::shared_ptr<const DataSet> shown = set;
    myTamselplotView view;
    view.setDateformter(&formatter);
    view.setDataSet(shown);

    ReportData data;
    data.status = &st;
    data.dev = dev.get();
    data.datePattern = formatter.pattern();
    QTemporaryDir dir;
    const QString txt = dir.filePath("Text1.txt"), pdf = dir.filePath("Text1.pdf");
    msg("msg001"); // load the message table outside the timings

    QElapsedTimer t;
    t.start();
    save2txt(txt, data);
    std::printf("text report:  %d samples  %.3f s  %lld bytes\n", n, t.nsecsElapsed() / 1e9, bytesOf(txt));

    // After a download: the report input of the data set on show goes to the one report thread, which
    // writes beside the report and renames it into place; the main thread's event loop runs on.
    QThreadPool writer;
    writer.setMaxThreadCount(1);
    bool ok = false;
    t.restart();
    {
        const ReportData d = reportInput(shown, formatter.pattern(), QString());
        writer.start([d, pdf, &ok] { ok = writePdfReportFile(pdf, d); });
    }
    const qint64 gap = loopUntil(app, [&] { return writer.activeThreadCount() == 0; });
    writer.waitForDone();
    std::printf("PDF report after a download (report thread): %s  %d pages  %.2f s  %lld bytes  longest "
                "event-loop gap %lld ms\n",
                ok ? "ok" : "FAILED", pagesOf(pdf), t.nsecsElapsed() / 1e9, bytesOf(pdf),
                static_cast<long long>(gap));

    // Saved through the save panel: the curve view writes it on the main thread.
    const QString saved = dir.filePath("saved.pdf");
    t.restart();
    view.MyCreatePDFFile(saved);
    const double savedSeconds = t.nsecsElapsed() / 1e9;
    std::printf("PDF report saved through the save panel (main thread): %d pages  %.2f s  %lld bytes  "
                "(the window does not respond for this long)\n",
                pagesOf(saved), savedSeconds, bytesOf(saved));

    if (print) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString printed = dir.filePath("printed.pdf");
        printer.setOutputFileName(printed);
        t.restart();
        const bool printedOk = printReportTo(printer, data, n, n);
        const double printSeconds = t.nsecsElapsed() / 1e9;
        std::printf(
            "print to a PDF printer:  %s  %d pages  %.2f s (%.1f x the saved PDF report)  spool %lld bytes\n",
            printedOk ? "ok" : "FAILED", pagesOf(printed), printSeconds, printSeconds / savedSeconds,
            bytesOf(printed));
        // The printed text stays text: the last page's last sample number, read back by pdftotext.
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(1 + (n + 119) / 120),
                                                 QStringLiteral("-layout"), printed, QStringLiteral("-")});
        text.waitForFinished(-1);
        const bool readBack = QString::fromUtf8(text.readAllStandardOutput()).contains(QString::number(n));
        std::printf("printed text read back by pdftotext:  %s\n", readBack ? "yes" : "NO");
    }
    return 0;
}
