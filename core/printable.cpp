/*
 * Copies a text character by character, replacing those that would break a line-based listing with
 * visible escapes.
 */
#include "core/printable.h"

QString printable(const QString &text) {
    QString out;
    for (const QChar c : text) {
        const QChar::Category k = c.category();
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (k == QChar::Other_Control || k == QChar::Other_Format || k == QChar::Separator_Line ||
                 k == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
