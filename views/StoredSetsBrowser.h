#pragma once
// The window of the stored data sets: the sortable, filterable table of their listing rows
// (browse/StoredSetsModel.h). Opening a row (double click, Enter, Open) hands its name on and closes
// the window; the set is then shown as Stored Data shows it.
#include <QDialog>

#include <functional>

#include "browse/StoredSetsModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class StoredSetsBrowser : public QDialog {
public:
    explicit StoredSetsBrowser(QWidget *parent = nullptr);

    StoredSetsModel &model() { return m_model; }
    QTableView *table() const { return m_view; }
    QLineEdit *filterEdit() const { return m_filter; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *compareButton() const { return m_compare; }
    QCheckBox *withShownBox() const { return m_withShown; }
    // Whether a data set is on show that can join a comparison.
    void setShownAvailable(bool available);
    // The sets stored earlier that are being listed: done of total (done == total: all listed).
    void setListingProgress(int done, int total);

    // The chosen set's name (UTF-8).
    std::function<void(const QByteArray &name)> onOpen;
    // The chosen sets' names, and whether the data on show goes with them.
    std::function<void(const std::vector<QByteArray> &names, bool withShown)> onCompare;

private:
    void openCurrent();
    void compareChosen();
    std::vector<QByteArray> chosen() const;
    void showCount();

    StoredSetsModel m_model;
    StoredSetsFilter m_sorted;
    QLineEdit *m_filter = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_count = nullptr, *m_progress = nullptr;
    QPushButton *m_open = nullptr, *m_compare = nullptr;
    QCheckBox *m_withShown = nullptr;
};
