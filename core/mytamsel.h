#pragma once
// The localized message table: every text the user sees is looked up here by key.
#include <QString>
#include <QStringList>

#include "core/MessageFormat.h"

namespace mytamsel {
// Language of the table: "zh_CN" or "en". Chosen from the system locale on first use
// (Chinese -> zh_CN, anything else English); TAMSEL_LANG overrides it.
QString language();
void setLanguage(const QString &lang);

// The text for a key in the current language; "" for an unknown key.
QString text(const char *key);
QString text(const QString &key);

// All keys of one language's table (for the table's own tests).
QStringList keys(const QString &lang);
QString text(const QString &lang, const QString &key);

// True when the table is the Chinese one (key "languageid" reads "1").
bool isChinese();
} // namespace mytamsel

// Shorthand used everywhere: the text of a key, and the text of a key used as a format.
inline QString msg(const char *key) {
    return mytamsel::text(key);
}
inline QString msgf(const char *key, std::initializer_list<FmtArg> args) {
    return tsformat(mytamsel::text(key), args);
}
