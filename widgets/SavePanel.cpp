/*
 * Offers one save dialog in two ways: opened with a callback, or run until a path can be returned.
 * Both store the chosen file's folder in the settings, where the next panel's constructor finds it
 * through lastSaveFolder(). Writing the file is left to the caller.
 */
#include "widgets/SavePanel.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

#include "settings/SettingsKeys.h"

namespace {
void rememberFolder(const QString &path) {
    setSetting(keys::mylastsavefolder, QFileInfo(path).absolutePath());
}
} // namespace

SavePanel::SavePanel(QWidget *parent, const SavePanelSpec &spec)
    : QFileDialog(parent, spec.title), m_suffix(spec.suffix) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(spec.filter);
    setDefaultSuffix(spec.suffix);
    setDirectory(lastSaveFolder());
    if (!spec.proposedName.isEmpty())
        selectFile(safeFileName(spec.proposedName));
}

void SavePanel::accept() {
    const QStringList chosen = selectedFiles();
    if (chosen.size() == 1) {
        const QFileInfo f(chosen.front());
        // The default suffix serves only names without an ending. With suffix "xls", "v1.2" has
        // the ending "2" and becomes "v1.2.xls", while "a.XLS" passes because case is ignored.
        if (!f.isDir() && !f.fileName().isEmpty() && f.suffix().compare(m_suffix, Qt::CaseInsensitive) != 0) {
            const QString typed = chosen.front() + QLatin1Char('.') + m_suffix;
            // selectFile() leaves the name field alone while it has the focus, as it has when Return
            // was pressed in it: the field gets the name itself.
            if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(typed);
            else
                selectFile(typed);
        }
    }
    // Must come after the name is corrected, since the base class takes the name from the panel
    // again.
    QFileDialog::accept();
}

void openSavePanel(QWidget *parent, const SavePanelSpec &spec, std::function<void(const QString &)> then) {
    auto *panel = new SavePanel(parent, spec);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [then = std::move(then)](const QString &path) {
        if (path.isEmpty())
            return;
        // Stored before the callback runs, so a panel opened from it already starts in this
        // folder.
        rememberFolder(path);
        then(path);
    });
    panel->open();
}

QString runSavePanel(QWidget *parent, const SavePanelSpec &spec) {
    SavePanel panel(parent, spec);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    const QString path = panel.selectedFiles().constFirst();
    rememberFolder(path);
    return path;
}

QString lastSaveFolder() {
    const QString last = settingValue(keys::mylastsavefolder);
    // A remembered folder that no longer exists is passed over for the documents folder, then for
    // the home folder.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString safeFileName(const QString &name) {
    QString out;
    // Replaces one for one after trimming, control characters included: " 12:30/a " gives
    // "12_30_a". An empty name stays empty.
    for (QChar c : name.trimmed())
        out += (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? QChar(u'_') : c;
    return out;
}
