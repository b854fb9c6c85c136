#pragma once
// The window's list of several loggers: the roster of the loggers present (logger/LoggerRoster.h), one
// worker per port beside the window's own link, and its panel (views/LoggerListPanel.h), docked beside
// the status view once more than one logger is present and hidden again when one is left. With one
// logger nothing of it is made but the roster. A download that finishes whole in the list is shown as
// the window shows its own download (status panel, table, curve, reports), the last one finished on
// top; every other one stays offered in the list to show, and Save to DB stores what is on show.
#include <QDockWidget>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "logger/LoggerRoster.h"
#include "views/LoggerListPanel.h"

class myToolbarController;

class LoggerList : public QObject {
public:
    explicit LoggerList(myToolbarController &controller);
    ~LoggerList() override;

    LoggerRoster &roster() { return m_roster; }
    // The panel and its dock; null until a second logger has been present.
    LoggerListPanel *panel() const { return m_panel; }
    QDockWidget *dock() const { return m_dock; }

    // Starts watching the ports; ends every worker of the list (for the program's end).
    void start();
    void stop();

    // Shows row's finished download as the window's own download is shown.
    void show(int row);
    // The link has just put its logger's download on show.
    void linkShown();

private:
    void finished(int row);
    void rowsChanged();

    myToolbarController &c;
    LoggerRoster m_roster;
    QPointer<QDockWidget> m_dock; // the window's: gone with it
    QPointer<LoggerListPanel> m_panel;
    int m_shown = -1;                 // the row whose download is on show
    const void *m_shownSet = nullptr; // the data set that row's show put up
};
