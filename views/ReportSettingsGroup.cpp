/*
 * Builds the form for report options and automatic export, fills it from the stored settings and
 * writes it back on request. The constructor creates the widgets and ends with fill(), which can
 * be called again to reload the stored values. save() collects the widgets into two fresh option
 * objects, checks the logo and the export folder, and stores both objects only after both checks
 * pass. Each outcome goes through sheet(), which shows a message and emits saved(). The item data
 * of the paper list and the keys of m_kinds link the widgets to the stored values.
 */
#include "views/ReportSettingsGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/mytamsel.h"
#include "reports/ReportSettings.h"
#include "settings/SettingsKeys.h"

namespace {
// The object name lets findChild reach the field from outside, since the members are private.
QLineEdit *field(QWidget *parent, const char *name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}
// A field with a button that fills it from a file panel.
QWidget *withChooser(QLineEdit *edit, const char *buttonName, const std::function<QString()> &choose) {
    // The row starts without a parent; it gets one when the caller adds it to a form layout.
    // Adding the edit to the row's layout moves the edit under the row as well.
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(edit, 1);
    auto *b = new QPushButton(msg("msg326"), row);
    b->setObjectName(QLatin1String(buttonName));
    h->addWidget(b);
    // The edit is the context object, so the connection ends with it and the lambda cannot run on
    // a deleted field.
    QObject::connect(b, &QPushButton::clicked, edit, [edit, choose] {
        const QString chosen = choose();
        // A cancelled file panel returns an empty string, and the text already in the field then
        // stays.
        if (!chosen.isEmpty())
            edit->setText(chosen);
    });
    return row;
}
} // namespace

ReportSettingsGroup::ReportSettingsGroup(QWidget *parent) : QGroupBox(msg("msg545"), parent) {
    setObjectName(QStringLiteral("reportGroup"));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    v->addLayout(form);

    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("myReportPaper"));
    // The first entry names the locale's paper in its label but carries an empty string as data.
    // save() tells "follow the locale" from an explicit "a4" or "letter" by that empty data, even
    // when the paper is the same.
    const QString localeName = localePaper() == PaperSize::A4 ? QStringLiteral("A4") : msg("msg548");
    m_paper->addItem(msgf("msg547", {localeName}), QString());
    m_paper->addItem(QStringLiteral("A4"), QStringLiteral("a4"));
    m_paper->addItem(msg("msg548"), QStringLiteral("letter"));
    form->addRow(msg("msg546"), m_paper);
    m_company = field(this, "myReportCompany");
    m_site = field(this, "myReportSite");
    m_department = field(this, "myReportDepartment");
    m_logo = field(this, "myReportLogo");
    form->addRow(msg("msg549"), m_company);
    form->addRow(msg("msg550"), m_site);
    form->addRow(msg("msg551"), m_department);
    form->addRow(msg("msg552"), withChooser(m_logo, "myReportLogoChoose", [this] {
                     return QFileDialog::getOpenFileName(this, msg("msg552"), m_logo->text(), msg("msg558"));
                 }));
    // A default-constructed ReportOptions supplies the usual title and author as placeholders, so
    // an empty field shows what will be used.
    const ReportOptions usual;
    m_title = field(this, "myReportTitle");
    m_title->setPlaceholderText(usual.pdfTitle);
    m_author = field(this, "myReportAuthor");
    m_author->setPlaceholderText(usual.pdfAuthor);
    form->addRow(msg("msg553"), m_title);
    form->addRow(msg("msg554"), m_author);
    m_archival = new QCheckBox(msg("msg555"), this);
    m_archival->setObjectName(QStringLiteral("myReportArchival"));
    v->addWidget(m_archival);

    m_export = new QCheckBox(msg("msg559"), this);
    m_export->setObjectName(QStringLiteral("myAutoExport"));
    v->addWidget(m_export);
    auto *kinds = new QHBoxLayout;
    const std::pair<const char *, QString> kindLabels[] = {{"txt", msg("Toolbar9")},
                                                           {"xls", msg("Toolbar7")},
                                                           {"xlsx", msg("msg540")},
                                                           {"pdf", msg("Toolbar8")},
                                                           {"csv", QStringLiteral("CSV")}};
    // The keys put into m_kinds here must cover every entry of kReportKinds, because save() looks
    // up a box for each of those and uses the pointer directly.
    for (const auto &[kind, label] : kindLabels) {
        auto *box = new QCheckBox(label, this);
        box->setObjectName(QStringLiteral("myAutoExport_") + QLatin1String(kind));
        m_kinds.insert(QLatin1String(kind), box);
        kinds->addWidget(box);
    }
    kinds->addStretch(1);
    v->addLayout(kinds);
    auto *exportForm = new QFormLayout;
    v->addLayout(exportForm);
    m_folder = field(this, "myAutoExportFolder");
    exportForm->addRow(msg("msg560"), withChooser(m_folder, "myAutoExportFolderChoose", [this] {
                           return QFileDialog::getExistingDirectory(this, msg("msg567"), m_folder->text());
                       }));
    m_pattern = field(this, "myAutoExportName");
    exportForm->addRow(new QLabel(msg("msg561"), this));
    exportForm->addRow(m_pattern);
    m_mail = new QCheckBox(msg("msg562"), this);
    m_mail->setObjectName(QStringLiteral("myAutoExportMail"));
    v->addWidget(m_mail);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *save = new QPushButton(msg("msg556"), this);
    save->setObjectName(QStringLiteral("mySaveReportSettings"));
    buttons->addWidget(save);
    v->addLayout(buttons);
    // The local button hides the method of the same name, hence this->save().
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    fill();
}

void ReportSettingsGroup::fill() {
    const ReportOptions o = reportOptions();
    // Left unset on purpose: it is read only when parsePaper succeeds. Otherwise the empty string
    // selects the locale entry.
    PaperSize stored;
    const QString paper =
        parsePaper(settingValue(keys::reportpaper), &stored) ? paperName(stored) : QString();
    // findData gives -1 for data that is not in the list; max turns that into 0, the locale entry.
    m_paper->setCurrentIndex(std::max(m_paper->findData(paper), 0));
    m_company->setText(o.header.company);
    m_site->setText(o.header.site);
    m_department->setText(o.header.department);
    m_logo->setText(o.header.logoFile);
    const ReportOptions usual;
    // A title equal to the usual one is shown as an empty field with its placeholder. save() does
    // the reverse: an empty field leaves the default in the fresh ReportOptions. The author works
    // the same way.
    m_title->setText(o.pdfTitle == usual.pdfTitle ? QString() : o.pdfTitle);
    m_author->setText(o.pdfAuthor == usual.pdfAuthor ? QString() : o.pdfAuthor);
    m_archival->setChecked(o.archival);

    const AutoExportSettings a = autoExportSettings();
    m_export->setChecked(a.on);
    for (auto it = m_kinds.cbegin(); it != m_kinds.cend(); ++it)
        it.value()->setChecked(a.kinds.contains(it.key()));
    m_folder->setText(a.folder);
    m_pattern->setText(a.pattern);
    m_mail->setChecked(a.mail);
}

// Both refusals return before the first store call, so a bad logo or folder leaves the report
// options and the export settings as they were. The fields keep what was typed.
bool ReportSettingsGroup::save() {
    ReportOptions o;
    const QString paper = m_paper->currentData().toString();
    parsePaper(paper, &o.paper);
    o.header = {m_company->text().trimmed(), m_site->text().trimmed(), m_department->text().trimmed(),
                m_logo->text().trimmed()};
    // The picture is really decoded, so an existing file that is not an image is refused too. An
    // empty field means no logo and skips the test.
    if (!o.header.logoFile.isEmpty() && QImageReader(o.header.logoFile).read().isNull()) {
        sheet(msgf("msg557", {o.header.logoFile}), false);
        return false;
    }
    if (!m_title->text().trimmed().isEmpty())
        o.pdfTitle = m_title->text().trimmed();
    if (!m_author->text().trimmed().isEmpty())
        o.pdfAuthor = m_author->text().trimmed();
    o.archival = m_archival->isChecked();

    AutoExportSettings a;
    a.on = m_export->isChecked();
    // Walking kReportKinds instead of the map stores the kinds in that list's order, not in the
    // map's alphabetical key order.
    for (const QString &kind : kReportKinds)
        if (m_kinds.value(kind)->isChecked())
            a.kinds << kind;
    a.folder = m_folder->text().trimmed();
    // A blank name pattern keeps the default one of AutoExportSettings.
    if (!m_pattern->text().trimmed().isEmpty())
        a.pattern = m_pattern->text().trimmed();
    a.mail = m_mail->isChecked();
    // The folder matters only while the export is on; when it is off, a missing folder can still
    // be saved. With the export on, an empty folder field is refused as well.
    if (a.on && !QFileInfo(a.folder).isDir()) {
        sheet(msgf("msg563", {a.folder}), false);
        return false;
    }
    // The second argument tells that the locale entry was chosen, which o.paper alone cannot show.
    storeReportOptions(o, paper.isEmpty());
    storeAutoExportSettings(a);
    sheet(msg("msg172"), true);
    return true;
}

// open() returns at once, so saved() is emitted while the sheet is still up and a listener can
// find it by its object name. The box deletes itself when closed.
void ReportSettingsGroup::sheet(const QString &text, bool ok) {
    auto *box = new QMessageBox(ok ? QMessageBox::Information : QMessageBox::Critical, msg("msg171"),
                                msg("msg171"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("reportSettingsSheet"));
    box->addButton(msg("msg002"), QMessageBox::AcceptRole);
    box->setInformativeText(text);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit saved(ok);
}
