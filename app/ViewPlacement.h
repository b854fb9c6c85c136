#pragma once
// Where the status panel and the tab view sit in the main window. Both live in one stacked widget that
// fills the window's central view, so exactly one of them (or neither) is on show at any time.
#include <QObject>

class QStackedWidget;
class QTabWidget;
class QWidget;

class ViewPlacement : public QObject {
public:
    // Takes the status panel and the tab view into a stack inside mainview; neither is shown yet.
    ViewPlacement(QWidget *mainview, QWidget *statusview, QTabWidget *tabView);

    void showStatusPanel();
    void showTabView();
    void showNone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeViews();

    QWidget *m_mainview;
    QWidget *m_statusview;
    QStackedWidget *m_stack;
    QWidget *m_blank;
    QWidget *m_statusPage;
    QWidget *m_tabPage;
};
