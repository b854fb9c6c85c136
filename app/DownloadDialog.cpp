/*
 * Builds the download dialog as a fixed column of title, text, progress bar and button. It
 * connects nothing itself: whoever opens it must connect the button and feed the bar and text.
 */
#include "app/DownloadDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

DownloadDialog::DownloadDialog(const QString &message, const QString &informative, const QString &button,
                               QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("downloadldlg"));
    setWindowTitle(message);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(message);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_informative = new QLabel(informative);
    m_informative->setMinimumWidth(350);
    layout->addWidget(m_informative);
    // The bar counts in percent, so a value of 50 fills half of it.
    m_bar = new QProgressBar;
    m_bar->setFixedSize(350, 24);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton(button);
    m_cancel->setDefault(true);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    // The dialog keeps to its layout's size hint: the user cannot resize it, and it grows when a
    // longer text is set.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DownloadDialog::setInformativeText(const QString &text) {
    m_informative->setText(text);
}

QString DownloadDialog::informativeText() const {
    return m_informative->text();
}
