#pragma once
// What the subsystems' commands (database, reports, mail) ask of the window. The window implements it;
// tests fake it (tests/FakeShell.h).
#include <QString>
#include <functional>

#include "core/Events.h"

class AppShell {
public:
    virtual ~AppShell() = default;

    // A critical sheet with the one button msg002 and no follow-up.
    virtual void sheet(const QString &message, const QString &informative) = 0;
    // A critical sheet with msg002 and msg003; the first button runs onYes.
    virtual void confirm(Confirmation about, const QString &message, const QString &informative,
                         std::function<void()> onYes) = 0;
    // A line in the window's status bar for work that goes on meanwhile (its progress, its result):
    // for ms milliseconds, or until the next line with 0. An empty text clears it.
    virtual void status(const QString &text, int ms = 0) = 0;
    // The window title through UpdateTitle (the model name goes in front), and the title on show.
    virtual void title(const QString &text) = 0;
    virtual QString currentTitle() const = 0;

    // Posts an event to the dispatcher on the main thread; callable from any thread.
    virtual void post(UiEvent event) = 0;
    // Runs the dispatcher for an event at once (main thread).
    virtual void run(UiEvent event) = 0;
    // Posts an event and waits until the dispatcher has handled it (background threads only).
    virtual void postAndWait(UiEvent event) = 0;

    // Shows the status panel (true) or the tab view (false).
    virtual void showStatusView(bool statusPanel) = 0;
    // Hands the data set's samples and the failure flags to the curve view, then redraws it.
    virtual void handCurveOver() = 0;
    // Writes the PDF report of the data set on show to a path (the curve view's writer); false when it
    // could not be written.
    virtual bool writePdf(const QString &path) = 0;
    // What the database says of the data set on show changed (it was stored): the curve tab and the
    // report tab show its digest line anew.
    virtual void recordCheckChanged() {}
    // Neither the status panel nor the data views: no data set is on show.
    virtual void showNoData() {}
};
