/*
 * Opens the window's critical sheets and routes the pressed button back to the function given for
 * it. The answer is copied into the sheet's own click handler, which passes it with a button code
 * to the callback given at construction, and run() picks the function for that code. Several
 * sheets can thus be open without mixing up their answers.
 */
#include "app/Confirmations.h"

#include "core/mytamsel.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

Confirmations::Confirmations(QWidget *parent, Confirmation &last,
                             std::function<void(QMessageBox *, int, const SheetAnswer *)> answered)
    : m_parent(parent), m_last(last), m_answered(std::move(answered)) {}

// A sheet whose answer holds no function is not connected at all, so the callback never hears of a
// plain notice. The box deletes itself when closed, so the returned pointer must not be kept
// beyond that.
QMessageBox *Confirmations::sheet(const QString &message, const QString &informative, bool twoButtons,
                                  SheetAnswer answer) {
    auto *box = new QMessageBox(QMessageBox::Critical, QString(), message, QMessageBox::NoButton, m_parent);
    QAbstractButton *first = box->addButton(msg("msg002"), QMessageBox::AcceptRole);
    if (twoButtons)
        box->addButton(msg("msg003"), QMessageBox::RejectRole);
    box->setDefaultButton(static_cast<QPushButton *>(first));
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // What the answer does travels with the sheet, so it always reaches the question it belongs to.
    if (answer.first || answer.second)
        connect(box, &QMessageBox::buttonClicked, this, [this, box, first, answer](QAbstractButton *b) {
            m_answered(box, b == first ? kFirstButton : kSecondButton, &answer);
        });
    box->open();
    return box;
}

void Confirmations::confirm(Confirmation about, const QString &message, const QString &informative,
                            bool twoButtons, SheetAnswer answer) {
    m_last = about;
    sheet(message, informative, twoButtons, std::move(answer));
}

// Each code other than kFirstButton counts as the second button, and an empty function does
// nothing.
void Confirmations::run(int returnCode, const SheetAnswer &answer) {
    const std::function<void()> &then = returnCode == kFirstButton ? answer.first : answer.second;
    if (then)
        then();
}
