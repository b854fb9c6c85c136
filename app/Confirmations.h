#pragma once
// The window's critical sheets: a notice with one button, or a question with two whose answer runs
// what the sheet was given when it was opened.
#include <QObject>
#include <QString>
#include <functional>

#include "core/Events.h"

class QMessageBox;
class QWidget;

// What a sheet's answer does: the first and the second button (either may do nothing).
struct SheetAnswer {
    std::function<void()> first{};
    std::function<void()> second{};
};

class Confirmations : public QObject {
public:
    static constexpr int kFirstButton = 1000;
    static constexpr int kSecondButton = 1001;

    // parent: the window the sheets are modal to; last: where the subject of the last question is kept.
    // answered: called with the sheet, the button's code and the answer when a button is pressed.
    Confirmations(QWidget *parent, Confirmation &last,
                  std::function<void(QMessageBox *, int, const SheetAnswer *)> answered);

    QMessageBox *sheet(const QString &message, const QString &informative, bool twoButtons,
                       SheetAnswer answer = {});
    void confirm(Confirmation about, const QString &message, const QString &informative, bool twoButtons,
                 SheetAnswer answer);
    // Runs the part of an answer that belongs to the button pressed.
    static void run(int returnCode, const SheetAnswer &answer);

private:
    QWidget *m_parent;
    Confirmation &m_last;
    std::function<void(QMessageBox *, int, const SheetAnswer *)> m_answered;
};
