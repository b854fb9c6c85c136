#pragma once
// Driving the whole application offscreen as a user does: real clicks on the real buttons, answers
// typed into the real prompts, and waits on what the window shows.
#include "app/myToolbarController.h"
#include "commands/DatabaseCommands.h"
#include "tests/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The visible sheets of the window with this text.
inline QList<QMessageBox *> sheets(QWidget *w, const QString &text) {
    QList<QMessageBox *> found;
    for (QMessageBox *b : w->findChildren<QMessageBox *>())
        if (b->isVisible() && b->text() == text)
            found << b;
    return found;
}

inline QAbstractButton *button(QMessageBox *box, const QString &text) {
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A user's click: pressed and released over the middle of the widget.
inline void click(QWidget *w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton);
    QCoreApplication::processEvents();
}

// Clicks the toolbar's button for the item with this tag, in a window wide enough to show them all.
inline void clickItem(QToolBar *bar, int tag) {
    QWidget *window = bar->window();
    if (window->width() < bar->sizeHint().width()) {
        window->resize(bar->sizeHint().width() + 20, window->height());
        QCoreApplication::processEvents();
    }
    for (QAction *a : bar->actions())
        if (a->data().toInt() == tag)
            return click(bar->widgetForAction(a));
    FAIL() << "no toolbar item " << tag;
}

// Closes every visible sheet of the window.
inline void closeSheets(QWidget *w) {
    for (QMessageBox *b : w->findChildren<QMessageBox *>())
        if (b->isVisible())
            b->close();
    QCoreApplication::processEvents();
}

inline QByteArray readAllFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The visible top-level window of this class, or null.
template <class Window> QWidget *shownTopLevel() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<Window *>(top) && top->isVisible())
            return top;
    return nullptr;
}

// Runs f once a top-level widget that match() accepts is visible (inside its own event loop).
inline void whenShown(const std::function<QWidget *()> &match, const std::function<void(QWidget *)> &f) {
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (QWidget *w = match()) {
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

// Chooses the item from the File menu by clicking the menu bar, then the item.
inline void chooseFromFileMenu(QMainWindow *w, QAction *item) {
    ASSERT_NE(item, nullptr);
    QMenuBar *bar = w->menuBar();
    QMenu *file = bar->findChild<QMenu *>(QStringLiteral("menuFile"));
    ASSERT_NE(file, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(waitFor([&] { return file->isVisible(); }, 5000));
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(item).center());
    QCoreApplication::processEvents();
}

// When a prompt with this text opens (in its own event loop), types into its field and clicks the
// button with buttonText.
inline void answerPromptWhenShown(const QString &text, const QString &typed, const QString &buttonText) {
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || box->text() != text)
                continue;
            timer->stop();
            timer->deleteLater();
            if (auto *edit = box->findChild<QLineEdit *>())
                QTest::keyClicks(edit, typed);
            if (QAbstractButton *b = button(box, buttonText))
                QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    });
    timer->start();
}

// What an application test program sets up before its tests: a home of its own (the work folder and the
// settings go there), the application object named as the application names it, and GoogleTest.
class AppTestProgram {
    struct Home {
        QTemporaryDir dir;
        Home() {
            qputenv("HOME", dir.path().toUtf8());
            qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        }
    };

public:
    AppTestProgram(int &argc, char **argv) : m_app(argc, argv) {
        QApplication::setOrganizationName("Tamsel");
        QApplication::setApplicationName("Tamsel");
        ::testing::InitGoogleTest(&argc, argv);
    }
    QTemporaryDir &home() { return m_home.dir; }

private:
    Home m_home;
    QApplication m_app;
};

// The application, started as main() starts it, on the logger at port.
struct App {
    explicit App(const QString &port) {
        qputenv("TAMSEL_PORT", port.toUtf8());
        ctl = std::make_unique<myToolbarController>();
        QObject::connect(ctl.get(), &myToolbarController::eventHandled,
                         [this](const QString &code) { events << code; });
        ctl->loadWindowLayout();
        ctl->awakeFromNib();
        ctl->applicationDidFinishLaunching();
    }
    ~App() {
        ctl->databaseCommands()->waitForStore();
        ctl->stopWorker();
        ctl->mainWindow()->deleteLater();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<myToolbarController> ctl;
    QStringList events;
};

// Stores the data set on show under name, through the name prompt's answer, and closes the news.
inline bool storeAs(App &app, const char *name) {
    app.ctl->databaseCommands()->askName = [name](QString *out) {
        *out = QString::fromLatin1(name);
        return true;
    };
    app.events.clear();
    app.ctl->save2database();
    const bool stored = waitFor([&] { return app.events.contains("16"); });
    closeSheets(app.ctl->mainWindow());
    return stored;
}
} // namespace
