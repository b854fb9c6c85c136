// The Tamsel logger application.
#include "app/myToolbarController.h"

#include <QApplication>
#include <csignal>

int main(int argc, char *argv[]) {
    // A logger application started from a terminal keeps running when the terminal goes away.
    std::signal(SIGHUP, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tamsel"));
    QApplication::setApplicationName(QStringLiteral("Tamsel"));
    // Quitting goes through the exit question only.
    app.setQuitOnLastWindowClosed(false);

    myToolbarController controller;
    controller.loadWindowLayout();
    controller.awakeFromNib();
    controller.applicationDidFinishLaunching();
    const int rc = app.exec();
    controller.stopWorker();
    return rc;
}
