// The Tamsel logger application.
#include "app/myToolbarController.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "widgets/DesktopIntegration.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[]) {
    // Answered without a window, so also where there is no display (a terminal, a packaging script).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tamsel %s\n", TAMSEL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n", msg("msg423").toUtf8().constData());
            return 0;
        }
    }
    // A logger application started from a terminal keeps running when the terminal goes away.
    std::signal(SIGHUP, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tamsel"));
    QApplication::setApplicationName(QStringLiteral("Tamsel"));
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopId));
    QApplication::setWindowIcon(applicationIcon());
    // Qt's own dialogs speak the language of the message table.
    if (!installQtTranslations(app, mytamsel::language()))
        tlog(QStringLiteral("Qt translations for %1 not found").arg(mytamsel::language()));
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
