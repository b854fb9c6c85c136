/*
 * Declares the adapter through which commands reach the main window by way of the AppShell
 * interface, without depending on the controller class themselves.
 */
#pragma once
// The main window as the subsystems' commands see it (AppShell).
#include "commands/AppShell.h"

class myToolbarController;

class WindowShell : public AppShell {
public:
    explicit WindowShell(myToolbarController &controller) : c(controller) {}

    void sheet(const QString &message, const QString &informative) override;
    void confirm(Confirmation about, const QString &message, const QString &informative,
                 std::function<void()> onYes) override;
    void status(const QString &text, int ms) override;
    void title(const QString &text) override;
    QString currentTitle() const override;
    void post(UiEvent event) override;
    void run(UiEvent event) override;
    void postAndWait(UiEvent event) override;
    void showStatusView(bool statusPanel) override;
    void handCurveOver() override;
    bool writePdf(const QString &path) override;
    void recordCheckChanged() override;
    void showNoData() override;

private:
    // Held by reference and not owned, so the controller must outlive this object; the adapter has
    // no other state of its own.
    myToolbarController &c;
};
