#pragma once
// Audit trail rows as a CSV file (RFC 4180, UTF-8): a header row with fixed English column names, then
// one row per entry as the trail holds it (its time in UTC as stored), with whether it holds and what
// the check found of it.
#include <QByteArray>
#include <QString>
#include <vector>

#include "trail/AuditTrailModel.h"

QByteArray trailCsv(const std::vector<TrailRow> &rows);
// Written under a temporary name and renamed into place: true only once it is there whole; otherwise a
// file already at path is left as it was and error says why.
bool writeTrailCsv(const QString &path, const std::vector<TrailRow> &rows, QString *error = nullptr);
