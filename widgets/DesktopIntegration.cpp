#include "widgets/DesktopIntegration.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

static void initIconResource() {
    Q_INIT_RESOURCE(appicon);
}

QIcon applicationIcon() {
    initIconResource();
    return QIcon(QStringLiteral(":/appicon/%1.svg").arg(QLatin1String(kDesktopId)));
}

bool installQtTranslations(QCoreApplication &app, const QString &lang) {
    if (!lang.startsWith(QLatin1String("zh")))
        return true;
    // qtbase carries the texts of the file, print and message dialogs and of the standard buttons.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_") + lang,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}
