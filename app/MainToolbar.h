#pragma once
// The main window's toolbar: its thirteen items, the order the user chose and the saving of that order.
#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMainWindow;
class QToolBar;

class MainToolbar : public QObject {
public:
    // triggered: called with an item's tag when the user clicks it.
    MainToolbar(QMainWindow *window, std::function<void(int tag)> triggered);

    // Builds the toolbar in the saved order (all items in tag order when none is saved).
    void setupToolbar();
    // The customize dialog; the chosen order is shown and saved.
    void customizeToolbar();
    QToolBar *toolbar() const { return m_toolbar; }

private:
    void applyToolbarOrder(const QList<int> &tags);

    QMainWindow *m_window;
    std::function<void(int tag)> m_triggered;
    QToolBar *m_toolbar = nullptr;
    QList<QAction *> m_toolbarItems; // by tag
};
