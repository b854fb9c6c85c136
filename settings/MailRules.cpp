/*
 * Applies the text rules of the report mail, each worked out from its arguments alone with no
 * settings read and nothing kept between calls.
 */
#include "settings/MailRules.h"

#include "core/MessageFormat.h"
#include "core/textcodec.h"

bool isMailAddress(const QString &text) {
    if (text.isEmpty() || text.contains(QLatin1Char(' ')))
        return false;
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return at >= 0 && dot >= 0 && dot > at;
}

QString mailUserName(const QString &sender) {
    const qsizetype at = sender.indexOf(QLatin1Char('@'));
    return at < 0 ? sender : sender.left(at);
}

QString mailSubject(const QString &subject, const QString &timeText, const QString &userText) {
    return tsformat(QStringLiteral("%@( %@ %@ )"), {subject, timeText, userText});
}

int subjectGbkBytes(const QString &subject) {
    bool ok = false;
    const QByteArray whole = toGBK(subject, &ok);
    if (ok)
        return int(whole.size());
    // The whole text did not convert, so each character is measured on its own and only those that
    // fail count as four: "A" followed by an emoji GBK lacks gives 1 + 4 = 5.
    int n = 0;
    for (qsizetype i = 0; i < subject.size(); ++i) {
        // A surrogate pair is one character and must be converted as one; taken as halves, that
        // emoji would count 8.
        const bool pair = subject.at(i).isHighSurrogate() && i + 1 < subject.size();
        const QString ch = subject.mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
        const QByteArray b = toGBK(ch, &ok);
        n += ok ? int(b.size()) : 4;
    }
    return n;
}
