// The settings' small rules: mail addresses, user name, subject text and its GBK length; the reports'
// paper and the automatic export's names.
#include "settings/MailRules.h"

#include <cstring>
#include <memory>

#include "filing/AutoExport.h"
#include "reports/ReportFileName.h"
#include "reports/ReportSettings.h"

#include <gtest/gtest.h>

TEST(MailRules, AddressRule) {
    const struct {
        const char *text;
        bool ok;
    } cases[] = {
        {"name@domain.tld", true},
        {"a@b.c", true},
        {"first.last@domain.tld", false}, // the first "." comes before the "@"
        {"name@domain", false},           // no "."
        {"name domain@x.tld", false},     // a space
        {"name@domain.tld ", false},
        {"namedomain.tld", false}, // no "@"
        {"", false},
        {"@domain.tld", true}, // the rule asks for nothing before the "@"
    };
    for (const auto &c : cases)
        EXPECT_EQ(isMailAddress(QString::fromUtf8(c.text)), c.ok) << c.text;
}

TEST(MailRules, UserNameIsSenderUpToFirstAt) {
    EXPECT_EQ(mailUserName(QStringLiteral("lab@mail.example.org")), QStringLiteral("lab"));
    EXPECT_EQ(mailUserName(QStringLiteral("a@b@c.d")), QStringLiteral("a"));
    EXPECT_EQ(mailUserName(QStringLiteral("nosign")), QStringLiteral("nosign"));
}

TEST(MailRules, SubjectPieces) {
    EXPECT_EQ(mailSubject(QStringLiteral("subject"), {}, {}), QStringLiteral("subject(   )"));
    EXPECT_EQ(mailSubject(QStringLiteral("subject"), QStringLiteral("time"), {}),
              QStringLiteral("subject( time  )"));
    EXPECT_EQ(mailSubject(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("冷库")),
              QStringLiteral("s( t 冷库 )"));
}

TEST(MailRules, SubjectGbkLength) {
    const QString sixty = QString(60, QChar(0x6E29)); // 温, two bytes in GBK
    EXPECT_EQ(subjectGbkBytes(sixty), 120);
    EXPECT_EQ(subjectGbkBytes(sixty + QChar(0x6E29)), 122);
    EXPECT_EQ(subjectGbkBytes(QStringLiteral("abc温")), 5);
    // A character outside GBK still counts (as GB 18030 would encode it), the rest as GBK.
    EXPECT_EQ(subjectGbkBytes(QStringLiteral("a") + QString::fromUcs4(U"\U0001F600")), 5);
}

// The paper a locale measures in: US Letter where the US system is used (and in the C locale, which
// names no country: the report as it always was), A4 elsewhere; only "a4" and "letter" are paper names.
TEST(ReportSettings, PaperFromTheLocaleAndByName) {
    const struct {
        const char *locale;
        PaperSize paper;
    } locales[] = {{"en_US", PaperSize::Letter}, {"es_US", PaperSize::Letter}, {"en_GB", PaperSize::A4},
                   {"de_DE", PaperSize::A4},     {"zh_CN", PaperSize::A4},     {"C", PaperSize::Letter}};
    for (const auto &c : locales)
        EXPECT_EQ(localePaper(QLocale(QLatin1String(c.locale))), c.paper) << c.locale;
    const struct {
        const char *text;
        bool ok;
        PaperSize paper;
    } names[] = {{"a4", true, PaperSize::A4},          {"A4", true, PaperSize::A4},
                 {" letter", true, PaperSize::Letter}, {"LETTER", true, PaperSize::Letter},
                 {"a5", false, PaperSize::Letter},     {"", false, PaperSize::Letter}};
    for (const auto &n : names) {
        PaperSize p = PaperSize::Letter;
        EXPECT_EQ(parsePaper(QLatin1String(n.text), &p), n.ok) << n.text;
        EXPECT_EQ(p, n.paper) << n.text;
    }
}

// The automatic export's names: the pattern with the logger's number and the first sample's date; what a
// file name cannot hold becomes "_", so a name never leads into another folder.
TEST(ReportSettings, ExportNamesFromThePattern) {
    status_response st{};
    auto dev = std::make_unique<tamseldevice>(tamseldevice::WorkingCopy{});
    dev->year = 2024;
    dev->mon = 3;
    dev->day = 1;
    dev->hour = 10;
    const struct {
        const char *number, *pattern, *name;
    } cases[] = {
        {"A123", "{number}_{date}", "A123_2024-03-01"},
        {"", "{number}_{date}", "Tamsel_2024-03-01"},
        {"A123", "Kühlraum {date} ({number})", "Kühlraum 2024-03-01 (A123)"},
        {"../x", "{number}", ".._x"},
        {"A1", "../../etc/{number}", ".._.._etc_A1"},
        {"A1", "..", ""},
        {"A1", "a\tb", "a_b"},
    };
    for (const auto &c : cases) {
        std::memset(st.productinf, 0, sizeof st.productinf);
        std::memcpy(st.productinf, c.number, std::strlen(c.number));
        EXPECT_EQ(reportFileName(QString::fromUtf8(c.pattern), st, *dev), QString::fromUtf8(c.name))
            << c.pattern;
    }
    // One file per kind asked for, in the folder.
    std::memcpy(st.productinf, "A123", 4);
    const filing::ReportRequest r = filing::autoExportRequest({"pdf", "xlsx"}, QStringLiteral("/srv/filed"),
                                                              QStringLiteral("{number}"), st, *dev);
    EXPECT_EQ(r.outputs(),
              (QStringList{QString(), QString(), QString(), QStringLiteral("/srv/filed/A123.pdf"),
                           QStringLiteral("/srv/filed/A123.xlsx")}));
}
