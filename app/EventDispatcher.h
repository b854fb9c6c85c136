#pragma once
// The dispatcher of the events the worker and the subsystems post: what the window does for each, and
// the automatic PDF report written in the background after a curve is drawn.
#include <QThreadPool>

#include "core/Events.h"

class myToolbarController;

class EventDispatcher {
public:
    explicit EventDispatcher(myToolbarController &controller);
    ~EventDispatcher();

    void handle(UiEvent event);
    // Waits until the automatic PDF report in progress, if any, is written.
    void waitForPdf() { m_pdfWriter.waitForDone(); }

private:
    void loggerFound();
    // A write the logger acknowledged goes into the audit trail.
    void recordAcknowledged(UiEvent event);
    void userInfWritten();
    void downloadTitle();
    void showDataViews();
    void clockCheck();
    void writeReportPdfInBackground();
    void writeCurvePictureInBackground();

    myToolbarController &c;
    // One thread: the curve picture and the automatic reports are written in the order asked.
    QThreadPool m_pdfWriter;
    // A download came and its automatic export is still to be made, once its report is ready.
    bool m_exportPending = false;
};
