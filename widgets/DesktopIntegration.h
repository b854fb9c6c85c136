#pragma once
// What makes the application look at home on the desktop: its icon, its menu entry's name, and Qt's
// own dialogs (file, print, message boxes) in the language of the message table.
#include <QIcon>
#include <QString>

class QCoreApplication;

// The desktop entry's name, which also names the icon in the icon theme.
inline constexpr const char *kDesktopId = "org.tamsel.Tamsel";

// The application icon (drawn from the same picture the icon theme installs).
QIcon applicationIcon();

// Loads Qt's translations for lang ("zh_CN" or "en") from the system's Qt translations folder and
// installs them into app. English needs none. Returns false when they are missing (Debian:
// qt6-translations-l10n), which leaves Qt's dialogs in English.
bool installQtTranslations(QCoreApplication &app, const QString &lang);
