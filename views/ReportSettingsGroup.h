#pragma once
// The system settings' group for the reports: the PDF's paper, the report header (company, site,
// department, logo), the PDF's title and author, archival PDF, and the automatic export after each
// download (which reports, the folder, the name pattern, and whether they are mailed). Filled from the
// stored settings; nothing is stored until its save button is pressed and what is typed holds.
#include <QGroupBox>
#include <QMap>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class ReportSettingsGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit ReportSettingsGroup(QWidget *parent = nullptr);

    void fill();
    // Stores what is typed; false (and a sheet says why) when the logo is no picture or the export's
    // folder does not exist.
    bool save();

signals:
    // A sheet with its text is up: saved, or why not (tests).
    void saved(bool ok);

private:
    void sheet(const QString &text, bool ok);

    QComboBox *m_paper = nullptr; // item data: "", "a4", "letter"
    QLineEdit *m_company = nullptr, *m_site = nullptr, *m_department = nullptr, *m_logo = nullptr;
    QLineEdit *m_title = nullptr, *m_author = nullptr;
    QCheckBox *m_archival = nullptr;
    QCheckBox *m_export = nullptr, *m_mail = nullptr;
    QMap<QString, QCheckBox *> m_kinds;
    QLineEdit *m_folder = nullptr, *m_pattern = nullptr;
};
