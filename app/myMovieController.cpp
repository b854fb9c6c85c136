/*
 * Shows the About dialog: the constructor builds the form, translates it and fills the link label
 * through setHyperlinkWithTextField, which has stringFromHTML wrap the message in the label's own
 * font.
 */
#include "app/myMovieController.h"

#include "core/mytamsel.h"
#include "ui_AboutTamsel.h"
#include "widgets/Localize.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

myMovieController::myMovieController(QWidget *parent) : QDialog(parent) {
    // The generated struct holds only pointers, so it may go out of scope here; the widgets belong
    // to the dialog.
    Ui::AboutTamsel ui;
    ui.setupUi(this);
    localizeTree(this);
    exitabout = ui.exitabout;
    myURL = ui.myURL;
    connect(exitabout, &QPushButton::clicked, this, &myMovieController::exlitclick);
    setHyperlinkWithTextField(myURL);
}

void myMovieController::setHyperlinkWithTextField(QLabel *field) {
    field->setTextFormat(Qt::RichText);
    field->setTextInteractionFlags(Qt::TextBrowserInteraction);
    field->setOpenExternalLinks(true);
    const QFont font = field->font();
    field->setText(stringFromHTML(msg("msg121"), &font));
}

QString myMovieController::stringFromHTML(const QString &html, const QFont *font) {
    // A null font falls back to the application's; below, the cast cuts a size of 10.5 to 10.
    const QFont f = font ? *font : QApplication::font();
    return tsformat(
        QStringLiteral("<span style=\"font-family:'%@';lang=\"zh-cn\"; font-size:%dpx;\">%@</span>"),
        {f.family(), static_cast<int>(f.pointSizeF()), html});
}

void myMovieController::exlitclick() {
    done(0);
    hide();
}
