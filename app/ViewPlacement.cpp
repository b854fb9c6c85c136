#include "app/ViewPlacement.h"

#include "core/tlog.h"

#include <QEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

ViewPlacement::ViewPlacement(QWidget *mainview, QWidget *statusview, QTabWidget *tabView)
    : QObject(mainview), m_mainview(mainview), m_statusview(statusview),
      m_stack(new QStackedWidget(mainview)), m_blank(new QWidget), m_statusPage(new QWidget),
      m_tabPage(new QWidget) {
    statusview->setParent(m_statusPage);
    // The tab view keeps the window's width so that the chart and the tables have room on any screen.
    auto *tabs = new QVBoxLayout(m_tabPage);
    tabs->setContentsMargins(6, 6, 6, 6);
    tabs->addWidget(tabView);
    for (QWidget *page : {m_blank, m_statusPage, m_tabPage})
        m_stack->addWidget(page);
    statusview->show();
    tabView->show();
    showNone();
    m_mainview->installEventFilter(this);
    m_statusPage->installEventFilter(this);
    m_stack->setGeometry(m_mainview->rect());
    m_stack->show(); // the window may be on show already
    placeViews();
}

void ViewPlacement::showStatusPanel() {
    m_stack->setCurrentWidget(m_statusPage);
}

void ViewPlacement::showTabView() {
    m_stack->setCurrentWidget(m_tabPage);
}

void ViewPlacement::showNone() {
    m_stack->setCurrentWidget(m_blank);
}

void ViewPlacement::placeViews() {
    // The status panel at its own size, centred horizontally, 80 points below the top edge.
    const int W = m_statusPage->width();
    const int H = m_statusPage->height();
    const QSize ps = m_statusview->sizeHint().expandedTo(m_statusview->minimumSize());
    const int top = std::max(0, std::min(80, H - ps.height()));
    m_statusview->setGeometry(std::max(0, (W - ps.width()) / 2), top, ps.width(), ps.height());
}

bool ViewPlacement::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_mainview) {
            m_stack->setGeometry(m_mainview->rect());
            tlog("windowDidResize");
        } else if (watched == m_statusPage) {
            placeViews();
        }
    }
    return QObject::eventFilter(watched, event);
}
