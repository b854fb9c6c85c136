#pragma once
// The main controller's report commands: save the text, Excel and PDF reports under a name of the
// user's choice, and print the PDF report. Each refuses while there is no data set on show or while
// the logger settings are open.
#include <QObject>
#include <QPrinter>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "reports/ReportData.h"

struct AppContext;

class ReportCommands : public QObject {
    Q_OBJECT
public:
    explicit ReportCommands(AppContext &ctx, QObject *parent = nullptr);
    ~ReportCommands() override;

    void mySaveTxt();
    void mySaveExcel();
    // The workbook with numbers and date-times (.xlsx).
    void mySaveXlsx();
    void mySavePdf();
    // The data set on show as a CSV file.
    void mySaveCsv();
    void printpdf(const QString &path);

    // The report inputs as the controller holds them now (once the curve picture on its way is written).
    ReportData reportData() const;
    // Waits until the PDF reports being saved are written (shutdown and tests).
    void waitForPdf() { m_pdfWriter.waitForDone(); }
    // The print settings shared by every print of the run.
    QPrinter &printer() { return *m_printer; }

private:
    // Shows the refusal sheet with this title and returns true when a report cannot be made now.
    bool refuse(const QString &title);
    void printNow(const QString &path);
    ReportData inputs() const;
    void writePdfInBackground(const QString &path);
    // Says that the report chosen in the panel with this title could not be written to path.
    void unwritten(const QString &title, const QString &path);
    void askPath(const QString &title, const QString &filter, const QString &suffix,
                 std::function<void(const QString &)> then);

    AppContext &ctx;
    std::unique_ptr<QPrinter> m_printer;
    QThreadPool m_pdfWriter;
};
