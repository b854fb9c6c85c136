/*
 * Forwards the commands' requests to the controller and the parts it holds. Events can take three
 * routes: post() hands them to the logger link's queue, run() handles them before returning, and
 * postAndWait() has the controller's thread handle them while the caller waits.
 */
#include "app/WindowShell.h"

#include "app/Confirmations.h"
#include "app/LoggerLink.h"
#include "app/ViewPlacement.h"
#include "app/myToolbarController.h"
#include "views/myLogTabController.h"
#include "views/myTamselplotView.h"
#include "views/tamselstatus.h"

#include <QMainWindow>
#include <QStatusBar>

void WindowShell::sheet(const QString &message, const QString &informative) {
    c.sheets().sheet(message, informative, false);
}

void WindowShell::confirm(Confirmation about, const QString &message, const QString &informative,
                          std::function<void()> onYes) {
    c.sheets().confirm(about, message, informative, true, {std::move(onYes)});
}

void WindowShell::status(const QString &text, int ms) {
    // An empty text removes the current message; otherwise a time of 0 keeps it until it is
    // cleared or replaced.
    if (text.isEmpty())
        c.mainWindow()->statusBar()->clearMessage();
    else
        c.mainWindow()->statusBar()->showMessage(text, ms);
}

void WindowShell::title(const QString &text) {
    c.UpdateTitle(text);
}

QString WindowShell::currentTitle() const {
    return c.mainWindow()->windowTitle();
}

void WindowShell::post(UiEvent event) {
    c.link().postEvent(event);
}

void WindowShell::run(UiEvent event) {
    c.UpdateUI(eventCode(event));
}

// Must be called from a thread other than the controller's: a blocking queued call to one's own
// thread deadlocks.
void WindowShell::postAndWait(UiEvent event) {
    QMetaObject::invokeMethod(
        &c, [this, event] { c.UpdateUI(eventCode(event)); }, Qt::BlockingQueuedConnection);
}

void WindowShell::showStatusView(bool statusPanel) {
    if (statusPanel)
        c.placement().showStatusPanel();
    else
        c.placement().showTabView();
}

void WindowShell::handCurveOver() {
    // The curve is handed over before the repaint is requested.
    c.link().curveHandOver();
    c.plotView()->update();
}

bool WindowShell::writePdf(const QString &path) {
    return c.plotView()->MyCreatePDFFile(path);
}

void WindowShell::recordCheckChanged() {
    c.logTabController()->UpdateAnalysis();
    c.reportController()->UpdateAnalysis();
}

void WindowShell::showNoData() {
    c.placement().showNone();
}
