/*
 * Turns calls on the AppShell interface into calls of std::function members, so a test can watch
 * or answer them. Each override forwards to the hook named after it if the test has set one;
 * otherwise the call does nothing, or returns a fixed answer where a result is due.
 */
#pragma once
// A window for the subsystems' commands without a window: each test sets what it records.
#include "commands/AppShell.h"

struct FakeShell : AppShell {
    std::function<void(const QString &, const QString &)> onSheet;
    // The hook plays the user: calling the last argument answers yes, returning without calling it
    // leaves the action undone. With no hook set, nothing is confirmed.
    std::function<void(Confirmation, const QString &, const QString &, const std::function<void()> &)>
        onConfirm;
    std::function<void(const QString &)> onTitle, onStatus;
    std::function<QString()> onCurrentTitle;
    std::function<void(UiEvent)> onPost, onRun, onPostAndWait;
    std::function<void(bool)> onShowStatusView;
    std::function<void()> onHandCurveOver;
    std::function<bool(const QString &)> onWritePdf;
    std::function<void()> onRecordCheckChanged, onShowNoData;

    void sheet(const QString &m, const QString &i) override {
        if (onSheet)
            onSheet(m, i);
    }
    void confirm(Confirmation c, const QString &m, const QString &i, std::function<void()> onYes) override {
        if (onConfirm)
            onConfirm(c, m, i, onYes);
    }
    // The int is dropped, so a test sees only the text.
    void status(const QString &t, int) override {
        if (onStatus)
            onStatus(t);
    }
    void title(const QString &t) override {
        if (onTitle)
            onTitle(t);
    }
    QString currentTitle() const override { return onCurrentTitle ? onCurrentTitle() : QString(); }
    void post(UiEvent e) override {
        if (onPost)
            onPost(e);
    }
    void run(UiEvent e) override {
        if (onRun)
            onRun(e);
    }
    void postAndWait(UiEvent e) override {
        if (onPostAndWait)
            onPostAndWait(e);
    }
    void showStatusView(bool s) override {
        if (onShowStatusView)
            onShowStatusView(s);
    }
    void handCurveOver() override {
        if (onHandCurveOver)
            onHandCurveOver();
    }
    // Without a hook the write counts as done; a test of a failing write sets one that returns
    // false.
    bool writePdf(const QString &p) override { return !onWritePdf || onWritePdf(p); }
    void recordCheckChanged() override {
        if (onRecordCheckChanged)
            onRecordCheckChanged();
    }
    void showNoData() override {
        if (onShowNoData)
            onShowNoData();
    }
};
