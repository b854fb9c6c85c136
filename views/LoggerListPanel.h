#pragma once
// The list of the loggers present, beside the status view when more than one is plugged in: a row per
// logger (port, number, user text, model, records, state, and its download's bar), Download for the
// selected row, Download All, and Show for a row whose download finished whole. What each row says is
// the roster's (logger/LoggerRoster.h); its texts are display/LoggerListText.h's.
#include <QWidget>

#include <functional>

#include "logger/LoggerRoster.h"

class QProgressBar;
class QPushButton;
class QTableWidget;

class LoggerListPanel : public QWidget {
public:
    LoggerListPanel(LoggerRoster &roster, QWidget *parent = nullptr);

    // Show pressed for a row that holds a whole download.
    std::function<void(int row)> onShow;
    // The row whose download is the data set on show (-1: none of them).
    void setShownRow(int row);

    QTableWidget *table() const { return m_table; }
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *downloadAllButton() const { return m_downloadAll; }
    QPushButton *showButton() const { return m_show; }

    // The width that shows every column whole.
    int contentWidth() const;

    // The roster's row was added or changed.
    void rowAdded(int row);
    void rowChanged(int row);

private:
    int selectedRow() const;
    QProgressBar *progressBar();
    void updateButtons();

    LoggerRoster &m_roster;
    QTableWidget *m_table = nullptr;
    QPushButton *m_download = nullptr, *m_downloadAll = nullptr, *m_show = nullptr;
    int m_shown = -1;
};
