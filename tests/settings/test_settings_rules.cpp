// The mail settings' small rules: addresses, user name, subject text and its GBK length.
#include "settings/MailRules.h"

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
