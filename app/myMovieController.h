#pragma once
// The About window: the message table's HTML fragment as formatted text with clickable links.
#include <QDialog>
#include <QFont>

class QLabel;
class QPushButton;

class myMovieController : public QDialog {
    Q_OBJECT
public:
    explicit myMovieController(QWidget *parent = nullptr);

    void setHyperlinkWithTextField(QLabel *field);
    // The fragment wrapped in a span with the font's family and its point size truncated to pixels.
    static QString stringFromHTML(const QString &html, const QFont *font);
    void exlitclick();

    QPushButton *exitabout = nullptr;
    QString myFile;
    QLabel *myURL = nullptr;
};
