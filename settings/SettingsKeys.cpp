/*
 * Each accessor opens its own short-lived QSettings on the same store, so callers share no
 * settings object, and a write is synced before it returns. The activation and date pattern
 * readers build on these accessors.
 */
#include "settings/SettingsKeys.h"

#include "core/DateFormatter.h"

#include <QSettings>

#define TAMSEL_STORE QSettings s(QStringLiteral("Tamsel"), QStringLiteral("Tamsel"))

bool hasSetting(const char *key) {
    TAMSEL_STORE;
    return s.contains(QLatin1String(key));
}

QString settingValue(const char *key) {
    TAMSEL_STORE;
    return s.value(QLatin1String(key)).toString();
}

void setSetting(const char *key, const QString &value) {
    TAMSEL_STORE;
    s.setValue(QLatin1String(key), value);
    s.sync();
}

void removeSetting(const char *key) {
    TAMSEL_STORE;
    s.remove(QLatin1String(key));
    s.sync();
}

bool settingIsOne(const char *key) {
    return hasSetting(key) && settingValue(key) == QLatin1String("1");
}

bool parseActivation(const QString &text, double *value) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Written as a negated range test so that NaN, which fails both comparisons, is turned away
    // too. The text "500" parses but lies below 1000, so the result is false and value keeps what
    // it held.
    if (!ok || !(v >= kActivationMin && v <= kActivationMax))
        return false;
    *value = v;
    return true;
}

double mktActivation() {
    double v = kDefaultActivation;
    return parseActivation(settingValue(keys::mymktactivation), &v) ? v : kDefaultActivation;
}

QString currentDateTimePattern() {
    return DateFormatter::datePart(settingValue(keys::mydateformat), settingValue(keys::mydateformatstr)) +
           ' ' +
           DateFormatter::timePart(settingValue(keys::mytimeformat), settingValue(keys::mytimeformatstr));
}
