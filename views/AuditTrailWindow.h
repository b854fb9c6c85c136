#pragma once
// The window of the audit trail: its entries as a sortable table (trail/AuditTrailModel.h), newest
// last, each with whether the chain and its signature hold for it; a filter over the words, the action
// and the dates; and Export CSV, which hands the rows as shown on.
#include <QDialog>

#include <functional>

#include "trail/AuditTrailModel.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class AuditTrailWindow : public QDialog {
public:
    explicit AuditTrailWindow(QWidget *parent = nullptr);

    // The trail as read, with its check; read false: it could not be read, and nothing is listed.
    void setTrail(bool read, std::vector<TrailRow> rows, const proof::ChainCheck &check);
    // What the last export did, as said to the user.
    void setExportNote(const QString &text);
    // A notice on this window (window-modal, gone when answered).
    void say(const QString &title, const QString &text);

    AuditTrailModel &model() { return m_model; }
    const AuditTrailFilter &filter() const { return m_sorted; }
    QTableView *table() const { return m_view; }
    QLineEdit *filterEdit() const { return m_filter; }
    QComboBox *actionBox() const { return m_action; }
    QCheckBox *fromBox() const { return m_useFrom; }
    QCheckBox *toBox() const { return m_useTo; }
    QDateEdit *fromEdit() const { return m_from; }
    QDateEdit *toEdit() const { return m_to; }
    QPushButton *exportButton() const { return m_export; }
    QLabel *summary() const { return m_summary; }

    // Export CSV was asked for.
    std::function<void()> onExport;

private:
    void applyDates();
    void showCount();

    AuditTrailModel m_model;
    AuditTrailFilter m_sorted;
    QLabel *m_summary = nullptr, *m_count = nullptr, *m_note = nullptr;
    QLineEdit *m_filter = nullptr;
    QComboBox *m_action = nullptr;
    QCheckBox *m_useFrom = nullptr, *m_useTo = nullptr;
    QDateEdit *m_from = nullptr, *m_to = nullptr;
    QTableView *m_view = nullptr;
    QPushButton *m_export = nullptr;
};
