#pragma once
// Driving a save panel as a user does: the name typed into its name field, which has the focus, and
// Return pressed there, or a double click on a file of its list; every question the panel asks
// meanwhile (whether to replace a file) is recorded and answered.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

// While it lives, answers every message box that opens with the button answer, and keeps its text.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(QMessageBox::StandardButton answer) : m_answer(answer) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible() || box == m_last)
                    continue;
                m_last = box;
                asked << box->text();
                if (QAbstractButton *b = box->button(m_answer))
                    QTest::mouseClick(b, Qt::LeftButton);
                else
                    box->reject();
            }
        });
        m_timer.start();
    }
    QStringList asked;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    QMessageBox *m_last = nullptr;
};

// The panel in front, its name field focused as after typing in it.
inline QLineEdit *focusNameField(QFileDialog *panel) {
    QApplication::setActiveWindow(panel);
    panel->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(panel));
    auto *edit = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(edit, nullptr);
    if (edit) {
        edit->setFocus();
        EXPECT_TRUE(edit->hasFocus());
    }
    return edit;
}

// Types typed over the name field's text and presses Return in it.
inline void typeAndReturn(QFileDialog *panel, const QString &typed) {
    QLineEdit *edit = focusNameField(panel);
    if (!edit)
        return;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Double-clicks the file of this name in the panel's list.
inline void doubleClickFile(QFileDialog *panel, const QString &fileName) {
    auto *view = panel->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    auto *model = panel->findChild<QFileSystemModel *>();
    ASSERT_TRUE(view && model);
    const QModelIndex dir = model->index(panel->directory().absolutePath());
    QModelIndex file;
    // The model reads the folder in the background.
    for (int i = 0; i < 200 && !file.isValid(); ++i) {
        QTest::qWait(10);
        for (int r = 0; r < model->rowCount(dir); ++r)
            if (model->index(r, 0, dir).data().toString() == fileName)
                file = model->index(r, 0, dir);
    }
    ASSERT_TRUE(file.isValid()) << fileName.toStdString();
    QModelIndex shown = view->model() == model ? file : QModelIndex();
    if (!shown.isValid()) // the list shows the model through a filter
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            if (view->model()->index(r, 0, view->rootIndex()).data().toString() == fileName)
                shown = view->model()->index(r, 0, view->rootIndex());
    ASSERT_TRUE(shown.isValid()) << fileName.toStdString();
    const QPoint at = view->visualRect(shown).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Runs act on the first visible save panel once one opens (for a panel that runs its own event loop).
inline void whenPanelShown(std::function<void(QFileDialog *)> act) {
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *panel = qobject_cast<QFileDialog *>(w); panel && panel->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(panel);
                return;
            }
    });
    timer->start();
}
