#pragma once
// The OLE2 compound-file container around the workbook, written through libgsf.
#include <QByteArray>
#include <QString>

namespace xls {

// Writes a compound file at path holding one stream (e.g. "Workbook") with the given bytes.
// False when the file cannot be written.
bool writeCompoundFile(const QString &path, const char *streamName, const QByteArray &stream);

} // namespace xls
