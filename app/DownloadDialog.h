#pragma once
// The download dialog: the download's title, how many records have arrived, a progress bar and the
// one button that cancels.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class DownloadDialog : public QDialog {
    Q_OBJECT
public:
    DownloadDialog(const QString &message, const QString &informative, const QString &button,
                   QWidget *parent = nullptr);

    void setInformativeText(const QString &text);
    QString informativeText() const;
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_informative = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
};
