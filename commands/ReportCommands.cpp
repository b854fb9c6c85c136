#include "commands/ReportCommands.h"

#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QProgressDialog>

#include "analysis/CsvExport.h"
#include "commands/AppContext.h"
#include "commands/PdfPrinter.h"
#include "core/DateFormatter.h"
#include "core/OutputFiles.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "reports/ExcelReport.h"
#include "reports/PdfReport.h"
#include "reports/ReportFileName.h"
#include "reports/ReportInput.h"
#include "reports/ReportSettings.h"
#include "reports/TextReport.h"
#include "reports/XlsxReport.h"
#include "settings/SettingsKeys.h"
#include "widgets/SavePanel.h"

ReportCommands::ReportCommands(AppContext &ctx, QObject *parent)
    : QObject(parent), ctx(ctx), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    m_pdfWriter.setMaxThreadCount(1); // saved in the order asked
}

ReportCommands::~ReportCommands() {
    m_pdfWriter.waitForDone();
}

ReportData ReportCommands::reportData() const {
    ctx.curvePicture.wait(); // the picture of the data set on show, not the one before
    return inputs();
}

ReportData ReportCommands::inputs() const {
    return reportInput(ctx.shownSet(),
                       ctx.dateformter ? ctx.dateformter->pattern() : DateFormatter().pattern(),
                       ctx.tmpplotFile);
}

bool ReportCommands::refuse(const QString &title) {
    // An empty settings title would be found in every window title; it marks nothing.
    const QString settingsTitle = msg("msg010");
    const bool settingsShown =
        !settingsTitle.isEmpty() && ctx.shell && ctx.shell->currentTitle().contains(settingsTitle);
    if (const auto set = ctx.shownSet();
        set && set->samples.data_number > 0 && ctx.bHaveData && !settingsShown)
        return false;
    if (ctx.shell)
        ctx.shell->sheet(title, msg("msg006"));
    return true;
}

void ReportCommands::askPath(const QString &title, const QString &filter, const QString &suffix,
                             std::function<void(const QString &)> then) {
    const auto set = ctx.shownSet();
    const QString name = set ? reportFileBaseName(set->status, set->samples) : QString();
    openSavePanel(ctx.mainWindow, {title, filter, suffix, name + QLatin1Char('.') + suffix},
                  [this, title, then = std::move(then)](const QString &path) {
                      // A name may lead to the database (a link to it), which the writers would write
                      // through.
                      if (!clashingOutput({path}, ctx.mydbFile).isEmpty()) {
                          if (ctx.shell)
                              ctx.shell->sheet(title, msgf("msg320", {path}));
                          return;
                      }
                      then(path);
                  });
}

void ReportCommands::unwritten(const QString &title, const QString &path) {
    // A report that is not there must not pass for one.
    if (ctx.shell)
        ctx.shell->sheet(title, msgf("msg216", {path}));
}

void ReportCommands::mySaveTxt() {
    if (refuse(msg("Toolbar9")))
        return;
    askPath(msg("Toolbar9"), msg("ui_filter_txt"), QStringLiteral("txt"), [this](const QString &path) {
        const ReportData data = reportData();
        if (!save2txt(path, data))
            unwritten(msg("Toolbar9"), path);
        else
            ctx.recordDone(proof::Action::Export, data.set.get(), QStringLiteral("txt=") + path);
    });
}

void ReportCommands::mySaveExcel() {
    if (refuse(msg("Toolbar7")))
        return;
    askPath(msg("msg357"), msg("ui_filter_xls"), QStringLiteral("xls"), [this](const QString &path) {
        tlog(path);
        const ReportData data = reportData();
        if (!savexls(path, data))
            unwritten(msg("msg357"), path);
        else
            ctx.recordDone(proof::Action::Export, data.set.get(), QStringLiteral("xls=") + path);
    });
}

void ReportCommands::mySaveXlsx() {
    if (refuse(msg("msg541")))
        return;
    askPath(msg("msg541"), msg("msg542"), QStringLiteral("xlsx"), [this](const QString &path) {
        if (!savexlsx(path, reportData()))
            unwritten(msg("msg541"), path);
        else if (ctx.shell)
            ctx.shell->status(msgf("msg568", {path}), 10000);
    });
}

void ReportCommands::mySavePdf() {
    if (refuse(msg("msg358")))
        return;
    askPath(msg("msg089"), msg("ui_filter_pdf"), QStringLiteral("pdf"),
            [this](const QString &path) { writePdfInBackground(path); });
}

void ReportCommands::writePdfInBackground(const QString &path) {
    // A report of 64000 samples takes seconds to write: it is written on a thread of its own from the
    // data set that is on show now (which the input keeps), the window usable meanwhile, its pages
    // counted in a window of their own. Only a file that is whole and in place is said to be written.
    const ReportData data = inputs();
    if (!data.set)
        return;

    auto *progress = new QProgressDialog(ctx.mainWindow);
    progress->setObjectName(QStringLiteral("savePdfProgress"));
    progress->setWindowTitle(msg("msg089"));
    progress->setWindowModality(Qt::NonModal);
    progress->setCancelButton(nullptr);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setLabelText(msgf("msg388", {0, 1}));
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->show();
    const QPointer<QProgressDialog> shown(progress);
    const WriteFence *picture = &ctx.curvePicture;
    m_pdfWriter.start([this, data, path, shown, picture] {
        picture->wait(); // the picture of the data set that was on show, not the one before
        const bool written = writePdfReportFile(path, data, [this, shown](int page, int pages) {
            QMetaObject::invokeMethod(
                this,
                [shown, page, pages] {
                    if (!shown)
                        return;
                    shown->setMaximum(pages);
                    shown->setValue(page);
                    shown->setLabelText(msgf("msg388", {page + 1, pages}));
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this,
            [this, shown, path, written, set = data.set] {
                if (shown)
                    shown->close();
                if (!written)
                    return unwritten(msg("msg089"), path);
                ctx.recordDone(proof::Action::Export, set.get(), QStringLiteral("pdf=") + path);
                if (ctx.shell)
                    ctx.shell->status(msgf("msg389", {path}), 10000);
            },
            Qt::QueuedConnection);
    });
}

void ReportCommands::mySaveCsv() {
    if (refuse(msg("msg261")))
        return;
    askPath(msg("msg261"), msg("msg262"), QStringLiteral("csv"), [this](const QString &path) {
        const auto set = ctx.shownSet();
        if (!set)
            return;
        QString error;
        if (writeCsv(path, set->samples, status::fahrenheit(set->status), &error)) {
            tlog(path);
            ctx.recordDone(proof::Action::Export, set.get(), QStringLiteral("csv=") + path);
        } else {
            tlog(QStringLiteral("cannot write %1: %2").arg(path, error));
            unwritten(msg("msg261"), path);
        }
    });
}

void ReportCommands::printpdf(const QString &path) {
    if (refuse(msg("Toolbar10")))
        return;
    auto *dlg = new QPrintDialog(m_printer.get(), ctx.mainWindow);
    // The range and the copies the user chooses here are what is printed.
    dlg->setOptions(dlg->options() | QAbstractPrintDialog::PrintPageRange |
                    QAbstractPrintDialog::PrintCollateCopies);
    const int pages = pdfReportPageCount(reportData());
    dlg->setMinMax(1, std::max(pages, 1));
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // Print once the dialog has gone: the progress below runs the event loop, which deletes it.
    connect(dlg, &QDialog::accepted, this, [this, path] {
        QMetaObject::invokeMethod(
            this, [this, path] { printNow(path); }, Qt::QueuedConnection);
    });
    dlg->open();
}

void ReportCommands::printNow(const QString &path) {
    // A long report takes a while to print: show the pages going out and let the user stop.
    QProgressDialog progress(ctx.mainWindow);
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButtonText(msg("msg003"));
    progress.setMinimumDuration(500);
    // The report of the data set on show, painted anew for the printer from the data that path was
    // written from.
    const ReportData data = reportData();
    const bool done =
        printReportTo(*m_printer, data, reportTempRows(data), reportHumiRows(data), [&](int page, int pages) {
            progress.setMaximum(pages);
            progress.setLabelText(msgf("ui_printing_page", {page + 1, pages}));
            progress.setValue(page);
            return !progress.wasCanceled();
        });
    if (done) // handed to the printer whole; a print to a file says which file
        ctx.recordDone(proof::Action::Print, data.set.get(),
                       m_printer->outputFileName().isEmpty()
                           ? m_printer->printerName()
                           : QStringLiteral("file=") + m_printer->outputFileName());
    else if (!progress.wasCanceled())
        tlog(QStringLiteral("cannot print %1").arg(path));
}
