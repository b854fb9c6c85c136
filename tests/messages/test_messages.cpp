#include "core/MessageFormat.h"
#include "core/mytamsel.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {
const QStringList kLanguages{QStringLiteral("en"), QStringLiteral("zh_CN")};

// The keys this table must carry: msg001 to msg194 less the retired numbers, the toolbar items and
// the language mark.
QStringList requiredKeys() {
    const QSet<int> retired{13, 15, 16, 17, 19, 52, 173};
    QStringList keys{QStringLiteral("languageid")};
    for (int i = 1; i <= 194; ++i)
        if (!retired.contains(i))
            keys << QStringLiteral("msg%1").arg(i, 3, 10, QLatin1Char('0'));
    keys << QStringLiteral("msg235");
    for (int i = 265; i <= 275; ++i)
        keys << QStringLiteral("msg%1").arg(i); // the command-line program
    for (int i = 195; i <= 200; ++i)
        keys << QStringLiteral("msg%1").arg(i); // the local database's failure messages
    for (int i = 205; i <= 206; ++i)
        keys << QStringLiteral("msg%1").arg(i); // the logger link's download notices
    for (int i = 1; i <= 13; ++i)
        keys << QStringLiteral("Toolbar%1").arg(i);
    for (int i = 245; i <= 264; ++i)
        keys << QStringLiteral("msg%1").arg(i); // analysis figures, digest, CSV
    for (int i = 276; i <= 284; ++i)
        keys << QStringLiteral("msg%1").arg(i); // the database commands' news when the store is a server
    for (int i = 215; i <= 217; ++i)
        keys << QStringLiteral("msg%1").arg(i); // a backup or a report that could not be written
    for (int i = 285; i <= 299; ++i)
        keys << QStringLiteral("msg%1").arg(i); // the database server: choice, connection test, restore
    for (int i = 300; i <= 302; ++i)
        keys << QStringLiteral("msg%1").arg(i); // a download that ended short, as the reports say it
    for (int i = 320; i <= 332; ++i)
        keys << QStringLiteral("msg%1").arg(i); // stored data, backups and server connections kept private
    for (int i = 345; i <= 363; ++i)
        if (i != 356)                               // (a backup written is msg331's)
            keys << QStringLiteral("msg%1").arg(i); // what the window says of the record, the menu's reports
    for (int i = 380; i <= 398; ++i)
        keys << QStringLiteral("msg%1").arg(i); // checks after start-up, Save PDF, server waits, "check"
    for (int i = 410; i <= 424; ++i)
        keys << QStringLiteral("msg%1").arg(i); // the command-line program's help, port and interrupt
    for (int i = 430; i <= 435; ++i)
        keys << QStringLiteral("msg%1").arg(i); // the replay of a recorded exchange
    for (int i = 440; i <= 459; ++i)
        keys << QStringLiteral("msg%1").arg(i); // the mail server's port and security, why a mail did not go
    return keys;
}

QStringList split(const char *keys) {
    return QString::fromLatin1(keys).split(' ', Qt::SkipEmptyParts);
}

// The arguments every caller passes, as placeholder kinds ('i' integer, 'f' real, 's' text).
// A key that is not listed is shown as it stands and must hold no placeholder.
struct KindRow {
    const char *keys;
    const char *kinds;
};
const KindRow kKinds[] = {
    // text report header: interval, start delay, record count
    {"msg083", "iii"},
    {"msg082", "ii"},
    {"msg081", "i"},
    // text report header: user text, product text (C string), first and last time (C strings), pattern
    {"msg085 msg084 msg060 msg058 msg059", "s"},
    // temperature summary and limits, Celsius and Fahrenheit
    {"msg080 msg079 msg078 msg074 msg073 msg077 msg076 msg075 msg072 msg071", "f"},
    // humidity summary and limits of a humidity logger, and the empty text of a temperature-only one
    {"msg070 msg068 msg065 msg063 msg062", "f"},
    {"msg069 msg067 msg064 msg066 msg061", "s"},
    // download progress (received, total), page footer
    {"msg115", "ii"},
    {"msg157", "i"},
    // title after a logger was found (user text), delete question (name), mail results (address),
    // database that did not open (path)
    {"msg106 msg018 msg134 msg135 msg191", "s"},
    // command-line program: port, file, database, data-set name, argument; records received of announced
    {"msg265 msg268 msg269 msg270 msg271 msg272 msg275", "s"},
    {"msg267", "ii"},
    // restore not done (the file that could not be written), the replaced database's copy (its path)
    {"msg198 msg199", "s"},
    // mean kinetic temperature (value, activation), alarm events, first extremes, digest lines
    {"msg245", "ss"},
    {"msg246 msg254 msg255", "s"},
    {"msg247 msg248 msg249 msg250", "isss"},
    {"msg252 msg253", "ssss"},
    {"msg256", "ss"},
    // history read only in part (received, announced), refused count (announced, what the logger holds)
    {"msg205 msg206", "ii"},
    // a download that ended short: received of announced (summaries and reports, window title), and
    // announced after the count on the first page of the PDF report
    {"msg300 msg302", "ii"},
    {"msg301", "i"},
    // the database server that cannot be used, was not restored, was restored (the server)
    {"msg297 msg298 msg299 msg215 msg216 msg217", "s"},
    // stored data and server connections: an output refused (its path), the digest that could not be
    // read (the record's digest), a backup written (its path), a restore source refused (its path)
    {"msg320 msg321 msg331 msg332", "s"},
    // alarm events of one time; the page the analysis goes on; deleted (name), not a backup (path)
    {"msg345 msg346 msg347 msg348", "isss"},
    {"msg349", "i"},
    {"msg351 msg355", "s"},
    // the file's checks after start-up (percent; the file), Save PDF (page of pages; the file), the
    // server waited for; the command line's check (database, counts, finding, data set and its id)
    {"msg380 msg384 msg386", "i"},
    {"msg382 msg389 msg390 msg397", "s"},
    {"msg388", "ii"},
    {"msg391 msg394 msg395 msg396", "si"},
    {"msg392 msg398", "sii"},
    {"msg393", "ss"},
    // the command line: the port another program holds, a report an interrupt left unwritten (its path)
    {"msg420 msg422", "s"},
    // the replay that ended (the recording's line, what was sent, what it holds), a recording that cannot
    // be replayed (its path, the line; the version found and the one replayed)
    {"msg430", "iss"},
    {"msg431", "is"},
    {"msg432", "si"},
    {"msg433", "s"},
    {"msg434", "sii"},
    // several loggers: how many of how many were downloaded; the data set a logger's download was for
    {"msg501", "ii"},
    {"msg502", "s"},
    // the stored-set browser: rows shown of rows; older sets listed of those to list
    {"msg527 msg528", "ii"},
    // a comparison file written, or not (its path)
    {"msg533 msg534", "s"},
};

QHash<QString, QString> expectedKinds() {
    QHash<QString, QString> h;
    for (const KindRow &r : kKinds)
        for (const QString &k : split(r.keys))
            h.insert(k, QString::fromLatin1(r.kinds));
    return h;
}

// Dummy arguments of the given kinds; tsformat takes at most these few.
QString formatWith(const QString &fmt, const QString &kinds) {
    std::vector<FmtArg> a;
    for (QChar c : kinds)
        a.push_back(c == 'i' ? FmtArg(7) : c == 'f' ? FmtArg(2.5) : FmtArg(QStringLiteral("x")));
    while (a.size() < 3)
        a.push_back(FmtArg(QString()));
    return tsformat(fmt, {a[0], a[1], a[2]});
}
} // namespace

TEST(Messages, BothLanguagesHoldTheSameKeys) {
    QStringList en = mytamsel::keys("en"), zh = mytamsel::keys("zh_CN");
    en.sort();
    zh.sort();
    const QSet<QString> e(en.begin(), en.end()), z(zh.begin(), zh.end());
    EXPECT_EQ(QStringList((e - z).values()).join(' ').toStdString(), "") << "only in English";
    EXPECT_EQ(QStringList((z - e).values()).join(' ').toStdString(), "") << "only in Chinese";
}

TEST(Messages, EveryRequiredKeyHasATextAndRetiredOnesAreGone) {
    for (const QString &lang : kLanguages) {
        const QStringList have = mytamsel::keys(lang);
        for (const QString &k : requiredKeys())
            EXPECT_FALSE(mytamsel::text(lang, k).isEmpty()) << lang.toStdString() << " " << k.toStdString();
        for (const char *k : {"msg013", "msg015", "msg016", "msg017", "msg019", "msg052", "msg173"})
            EXPECT_FALSE(have.contains(QLatin1String(k))) << k;
    }
}

TEST(Messages, PlaceholdersMatchTheArgumentsOfTheirCallers) {
    const QHash<QString, QString> kinds = expectedKinds();
    // Texts used as formats although they take no argument.
    QSet<QString> formats{QStringLiteral("msg011"), QStringLiteral("msg122"), QStringLiteral("msg123"),
                          QStringLiteral("msg186")};
    for (int i = 54; i <= 88; ++i)
        formats.insert(QStringLiteral("msg%1").arg(i, 3, 10, QLatin1Char('0')));
    for (const QString &lang : kLanguages)
        for (const QString &k : requiredKeys()) {
            const QString text = mytamsel::text(lang, k);
            const QString want = kinds.value(k);
            const std::string where = lang.toStdString() + " " + k.toStdString() + ": " + text.toStdString();
            EXPECT_EQ(tsformatKinds(text).toStdString(), want.toStdString()) << where;
            if (!want.isEmpty() || formats.contains(k)) {
                // In a format a literal percent sign is "%%"; a lone one would print as it stands.
                EXPECT_EQ(formatWith(text, want).count('%'), text.count(QLatin1String("%%"))) << where;
            } else {
                // Shown as it stands, so "%%" would show doubled.
                EXPECT_FALSE(text.contains(QLatin1String("%%"))) << where;
            }
        }
}

TEST(Messages, TextReportHeaderPiecesEndTheirLinesWithCrLf) {
    QStringList pieces;
    for (int i = 54; i <= 88; ++i)
        pieces << QStringLiteral("msg%1").arg(i, 3, 10, QLatin1Char('0'));
    pieces << QStringLiteral("msg186");
    static const QRegularExpression bareBreak(QStringLiteral("\r(?!\n)|(?<!\r)\n"));
    for (const QString &lang : kLanguages)
        for (const QString &k : pieces) {
            const QString t = mytamsel::text(lang, k);
            EXPECT_TRUE(t.endsWith(QLatin1String("\r\n"))) << lang.toStdString() << " " << k.toStdString();
            EXPECT_FALSE(bareBreak.match(t).hasMatch()) << lang.toStdString() << " " << k.toStdString();
        }
}

TEST(Messages, LanguageMarkAndLayoutOffsets) {
    EXPECT_EQ(mytamsel::text("en", "languageid"), "0");
    EXPECT_EQ(mytamsel::text("zh_CN", "languageid"), "1");
    mytamsel::setLanguage("zh_CN");
    EXPECT_TRUE(mytamsel::isChinese());
    mytamsel::setLanguage("en");
    EXPECT_FALSE(mytamsel::isChinese());

    static const QRegularExpression integer(QStringLiteral("^\\s*[-+]?\\d+"));
    for (const QString &lang : kLanguages)
        for (int i = 174; i <= 180; ++i) {
            const QString k = QStringLiteral("msg%1").arg(i);
            EXPECT_TRUE(integer.match(mytamsel::text(lang, k)).hasMatch()) << lang.toStdString() << " " << i;
        }
    // The report title must start on the page.
    for (const QString &lang : kLanguages)
        EXPECT_GT(leadingInt(mytamsel::text(lang, "msg180")), 0);
}

// The toolbar items are told apart by their texts, and the reports recognise the title of the left
// settings panel by the text of msg010, so none of these may hide inside another.
TEST(Messages, IdentifyingTextsAreDistinct) {
    for (const QString &lang : kLanguages) {
        QSet<QString> seen;
        for (int i = 1; i <= 13; ++i) {
            const QString t = mytamsel::text(lang, QStringLiteral("Toolbar%1").arg(i));
            EXPECT_FALSE(seen.contains(t)) << lang.toStdString() << " Toolbar" << i;
            seen.insert(t);
        }

        const QString left = mytamsel::text(lang, "msg010");
        const QStringList otherTitles{mytamsel::text(lang, "msg009"),
                                      mytamsel::text(lang, "msg028"),
                                      mytamsel::text(lang, "Toolbar2"),
                                      mytamsel::text(lang, "Toolbar5"),
                                      mytamsel::text(lang, "msg181"),
                                      mytamsel::text(lang, "msg182"),
                                      tsformat(mytamsel::text(lang, "msg106"), {QString()}),
                                      mytamsel::text(lang, "msg025"),
                                      mytamsel::text(lang, "msg026"),
                                      mytamsel::text(lang, "msg027"),
                                      mytamsel::text(lang, "msg185")};
        for (const QString &t : otherTitles)
            EXPECT_FALSE(t.contains(left)) << lang.toStdString() << ": " << t.toStdString();
    }
}

TEST(Messages, AboutTextLinksAndHelpDocumentsExist) {
    for (const QString &lang : kLanguages) {
        EXPECT_TRUE(mytamsel::text(lang, "msg121").contains(QLatin1String("<a href=\"")))
            << lang.toStdString();
        const QString name = mytamsel::text(lang, "msg183");
        QFile pdf(QStringLiteral(TAMSEL_HELP_DIR "/%1.pdf").arg(name));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << pdf.fileName().toStdString();
        EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
        EXPECT_GT(pdf.size(), 10000);
    }
    EXPECT_NE(mytamsel::text("en", "msg183"), mytamsel::text("zh_CN", "msg183"));
}
