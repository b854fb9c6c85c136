#include "app/LoggerList.h"

#include "app/myToolbarController.h"
#include "core/mytamsel.h"
#include "logger/usb2uart.h"
#include "views/LoggerListPanel.h"
#include "views/myTamselplotView.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>

LoggerList::LoggerList(myToolbarController &controller) : c(controller) {
    m_roster.onRowAdded = [this](int row) {
        if (m_shown >= row)
            ++m_shown;
        if (m_panel)
            m_panel->rowAdded(row);
        rowsChanged();
    };
    m_roster.onRowChanged = [this](int row) {
        if (m_panel)
            m_panel->rowChanged(row);
        rowsChanged();
    };
    m_roster.onFinished = [this](int row) { finished(row); };
    // Whatever else goes on show (the link's own download, a stored set) is no row's download.
    connect(&c.dataSets(), &DataSetHolder::changed, this, [this](const std::shared_ptr<const DataSet> &set) {
        if (set.get() != m_shownSet && m_shown >= 0) {
            m_shown = -1;
            if (m_panel)
                m_panel->setShownRow(-1);
        }
    });
}

LoggerList::~LoggerList() {
    stop();
}

void LoggerList::start() {
    m_roster.watch(1000);
}

void LoggerList::stop() {
    m_roster.stop();
}

void LoggerList::rowsChanged() {
    const bool several = m_roster.present() > 1;
    if (several && !m_dock) {
        m_dock = new QDockWidget(msg("msg660"), c.mainWindow());
        m_dock->setObjectName(QStringLiteral("loggerListDock"));
        m_dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        m_panel = new LoggerListPanel(m_roster, m_dock);
        m_panel->onShow = [this](int row) { show(row); };
        m_panel->setShownRow(m_shown);
        m_dock->setWidget(m_panel);
        c.mainWindow()->addDockWidget(Qt::RightDockWidgetArea, m_dock);
    }
    if (!m_dock)
        return;
    const bool appearing = several && !m_dock->isVisible();
    m_dock->setVisible(several);
    if (appearing) // every column in view, up to three fifths of the window
        c.mainWindow()->resizeDocks(
            {m_dock}, {std::min(m_panel->contentWidth(), c.mainWindow()->width() * 3 / 5)}, Qt::Horizontal);
}

void LoggerList::linkShown() {
    m_shown = m_roster.linkRow();
    m_shownSet = c.dataSets().current().get();
    if (m_panel)
        m_panel->setShownRow(m_shown);
}

void LoggerList::finished(int row) {
    // The link puts its download on show itself, as the window's download always does (linkShown).
    if (m_roster.row(row).linked)
        return;
    // While a store is under way the set on show stays; this one is offered in the list.
    if (!c.context().work.storing())
        show(row);
}

void LoggerList::show(int row) {
    const LoggerRoster::Row &r = m_roster.row(row);
    if (!r.result)
        return;
    if (c.context().work.storing()) {
        c.sheets().sheet(msg("Toolbar2"), msg("msg105"), false);
        return;
    }
    // In the order the link hands a download over: the status record read for it, the data set, then
    // the events that show it, and a second later the report.
    c.status100 = r.resultStatus;
    c.replaceenterline();
    c.UpdateUI(eventCode(UiEvent::StatusRead));
    auto set = DataSet::downloaded(DataSet{}, r.resultStatus, *r.result);
    m_shownSet = set.get();
    m_shown = row;
    c.m_dataSets.show(std::move(set));
    c.UpdateUI(eventCode(UiEvent::DownloadTitle));
    c.UpdateUI(eventCode(UiEvent::ShowDataViews));
    c.myPlotView->setDataSet(c.m_dataSets.current());
    c.UpdateUI(eventCode(UiEvent::CurvePicture));
    c.myPlotView->update();
    QTimer::singleShot(1000, this, [this] { c.UpdateUI(eventCode(UiEvent::ReportReady)); });
    if (m_panel)
        m_panel->setShownRow(row);
}
