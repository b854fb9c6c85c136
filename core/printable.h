#pragma once
#include <QString>

// A stored text as one field of a line: a tab or a line break in it (a hand-edited database) would
// otherwise make columns and rows of its own. Backslash, tab, line breaks and other control and format
// characters come out escaped.
QString printable(const QString &text);
