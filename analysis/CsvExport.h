#pragma once
// The data set as a CSV file (RFC 4180, UTF-8): one header row with fixed English column names, one
// row per sample with its number, its local time in ISO 8601 with the UTC offset, the temperature and
// (for data sets with humidity) the humidity, always with a decimal point. A sensor failure leaves
// its cell empty.
#include <QByteArray>
#include <QString>
#include <ctime>

class tamseldevice;

// The whole file's bytes.
QByteArray csvText(const tamseldevice &dev, bool fahrenheit);

// Writes the file under a temporary name and renames it into place: true only once it is there
// whole. On failure the old file (if any) is left as it was and error says why.
bool writeCsv(const QString &path, const tamseldevice &dev, bool fahrenheit, QString *error = nullptr);
// The same for any bytes.
bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// One cell of RFC 4180: quoted (inner quotes doubled) when it holds a comma, a quote or a line break.
QByteArray csvField(const QByteArray &text);
// A local time as "2024-03-05T14:30:00+01:00".
QByteArray isoLocalTime(time_t t);
