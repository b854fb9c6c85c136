/*
 * Serves texts from JSON resources, read at a language's first request and then kept in memory. A
 * lookup by key alone asks language() first and then the lookup by language and key, each taking
 * the one lock for itself. load() takes no lock: its callers hold it.
 */
#include "core/mytamsel.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>

// Q_INIT_RESOURCE declares a function, so it has to be expanded outside any namespace.
static void initResources() {
    Q_INIT_RESOURCE(mytamsel);
}

namespace {
struct Tables {
    QMutex lock;
    QHash<QString, QHash<QString, QString>> byLang;
    QString current;
};

Tables &tables() {
    static Tables t;
    return t;
}

// The caller holds t.lock for as long as it uses the returned reference, since adding another
// language may change the hash it points into.
const QHash<QString, QString> &load(Tables &t, const QString &lang) {
    auto it = t.byLang.find(lang);
    if (it != t.byLang.end())
        return *it;
    initResources();
    QHash<QString, QString> table;
    // The message table, then the texts of the window layouts.
    QStringList files{QStringLiteral(":/mytamsel/%1.json").arg(lang)};
    for (const char *owner : {"statuspanel", "views", "store", "settings", "app", "reports"})
        files << QStringLiteral(":/mytamsel/ui/%1.%2.json").arg(QLatin1String(owner), lang);
    // A later file replaces a key an earlier one set. Files that do not open are skipped, so a
    // language without any gets an empty table, which is kept as well.
    for (const QString &name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        for (auto i = o.begin(); i != o.end(); ++i)
            table.insert(i.key(), i.value().toString());
    }
    return *t.byLang.insert(lang, table);
}

QString pickLanguage() {
    // Any non-empty value decides: "zh_TW" gives zh_CN, "de" gives en.
    const QByteArray env = qgetenv("TAMSEL_LANG");
    if (!env.isEmpty())
        return env.startsWith("zh") ? QStringLiteral("zh_CN") : QStringLiteral("en");
    return QLocale::system().language() == QLocale::Chinese ? QStringLiteral("zh_CN") : QStringLiteral("en");
}
} // namespace

namespace mytamsel {
QString language() {
    Tables &t = tables();
    QMutexLocker l(&t.lock);
    // Empty means not chosen yet; after setLanguage() the environment and the system locale are no
    // longer asked.
    if (t.current.isEmpty())
        t.current = pickLanguage();
    return t.current;
}

void setLanguage(const QString &lang) {
    Tables &t = tables();
    QMutexLocker l(&t.lock);
    t.current = lang.startsWith(QLatin1String("zh")) ? QStringLiteral("zh_CN") : QStringLiteral("en");
}

QString text(const QString &lang, const QString &key) {
    Tables &t = tables();
    QMutexLocker l(&t.lock);
    return load(t, lang).value(key);
}

QString text(const QString &key) {
    // language() has released the lock before text() takes it; QMutex is not recursive, so holding
    // it across both would deadlock.
    return text(language(), key);
}
QString text(const char *key) {
    return text(QString::fromLatin1(key));
}

QStringList keys(const QString &lang) {
    Tables &t = tables();
    QMutexLocker l(&t.lock);
    return load(t, lang).keys();
}

bool isChinese() {
    return text("languageid") == QLatin1String("1");
}
} // namespace mytamsel
