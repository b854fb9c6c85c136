// Report writing for a full data set: 64000 temperature and humidity samples.
// Prints the seconds and file sizes of the text report, the PDF report (on the main thread and on a
// worker thread, with the longest stall of the main thread's event loop meanwhile) and printing the
// report onto a PDF printer (the spool a print queue would get), with the printed text read back.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/core/mytamsel.h"
#include "reports/PdfPrinter.h"
#include "reports/PdfReport.h"
#include "reports/TextReport.h"

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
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

    ReportData data;
    data.status = &st;
    data.dev = dev.get();
    data.datePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QTemporaryDir dir;
    const QString txt = dir.filePath("Text1.txt"), pdf = dir.filePath("Text1.pdf");
    msg("msg001"); // load the message table outside the timings

    QElapsedTimer t;
    t.start();
    save2txt(txt, data);
    std::printf("text report:  %d samples  %.3f s  %lld bytes\n", n, t.nsecsElapsed() / 1e9,
                static_cast<long long>(QFileInfo(txt).size()));

    t.restart();
    writePdfReport(pdf, data, n, n);
    const double mainSeconds = t.nsecsElapsed() / 1e9;
    std::printf("PDF report (main thread):  %d pages  %.2f s  %lld bytes  (the window would not repaint "
                "for this long)\n",
                1 + (n + 119) / 120, mainSeconds, static_cast<long long>(QFileInfo(pdf).size()));

    // The same on a worker thread while the main thread's event loop ticks every 10 ms.
    const QString pdf2 = dir.filePath("worker.pdf");
    bool ok = false;
    QThread *worker = QThread::create([&] { ok = writePdfReport(pdf2, data, n, n); });
    QElapsedTimer tick;
    qint64 longest = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
    QObject::connect(worker, &QThread::finished, &app, &QCoreApplication::quit);
    t.restart();
    tick.start();
    timer.start();
    worker->start();
    app.exec();
    timer.stop();
    std::printf("PDF report (worker thread): %s  %.2f s  %lld bytes  longest event-loop gap %lld ms\n",
                ok ? "ok" : "FAILED", t.nsecsElapsed() / 1e9, static_cast<long long>(QFileInfo(pdf2).size()),
                static_cast<long long>(longest));
    delete worker;

    if (print) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString printed = dir.filePath("printed.pdf");
        printer.setOutputFileName(printed);
        t.restart();
        const bool printedOk = printReportTo(printer, data, n, n);
        const double printSeconds = t.nsecsElapsed() / 1e9;
        std::printf("print to a PDF printer:  %s  %.2f s (%.1f x the PDF report)  spool %lld bytes\n",
                    printedOk ? "ok" : "FAILED", printSeconds, printSeconds / mainSeconds,
                    static_cast<long long>(QFileInfo(printed).size()));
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
