#pragma once
// The save panel of every report and of the backup: one file type, a proposed name, and the folder
// of the last file saved through any of them.
#include <QFileDialog>
#include <QString>
#include <functional>

struct SavePanelSpec {
    QString title;
    QString filter;       // the one name filter, "Excel 97-2003 workbooks (*.xls)"
    QString suffix;       // its file type, "xls"
    QString proposedName; // the name the panel offers, without the folder
};

// A panel for one file type: the type is added to a name typed with another ending ("x.txt" in the
// Excel panel is saved as "x.txt.xls") however the panel is accepted (Return in the name field, a
// double click, the button), before the panel asks whether to replace a file of that name.
class SavePanel : public QFileDialog {
public:
    SavePanel(QWidget *parent, const SavePanelSpec &spec);
    void accept() override;

private:
    QString m_suffix;
};

// Opens the panel window-modal on parent; then runs with the chosen path once the user has accepted
// it. The panel deletes itself.
void openSavePanel(QWidget *parent, const SavePanelSpec &spec, std::function<void(const QString &)> then);
// The same, waiting for the answer in its own event loop: the chosen path, or "" when cancelled.
QString runSavePanel(QWidget *parent, const SavePanelSpec &spec);

// The folder the panels open in: the one the last file was saved in, else the documents folder.
QString lastSaveFolder();
// A file name made of parts the user chose or the logger sent: the characters a file system refuses
// become "_".
QString safeFileName(const QString &name);
