#pragma once
#include <QString>

// A cell text read as a number the way the table colours read it: leading blanks skipped, the longest
// number prefix taken, 0 when the text does not begin with a number (the sensor-failure text).
float leadingFloat(const QString &text);
