#pragma once
// Lets the user choose which toolbar items are shown and in which order.
#include <QDialog>
#include <QList>

class QListWidget;

class ToolbarCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    // names[tag] is each item's label; shown lists the tags on the toolbar now, in order.
    ToolbarCustomizeDialog(const QStringList &names, const QList<int> &shown, QWidget *parent = nullptr);
    // The chosen tags in order.
    QList<int> chosen() const;

private:
    void fill(const QList<int> &shown);
    void move(int delta);

    QStringList m_names;
    QListWidget *m_list = nullptr;
};
