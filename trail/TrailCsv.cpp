/*
 * Turns trail rows into CSV bytes in memory and passes them on in one piece to be written, so
 * nothing reaches the disk before the text is complete.
 */
#include "trail/TrailCsv.h"

#include "analysis/CsvExport.h"

QByteArray trailCsv(const std::vector<TrailRow> &rows) {
    QByteArray out =
        "id,time_utc,os_user,db_role,computer,action,dataset_id,dataset,detail,holds,findings\r\n";
    for (const TrailRow &r : rows) {
        const proof::AuditEntry &e = r.entry;
        QByteArray findings;
        // Kinds are parted by a space: "altered unsigned".
        for (proof::ChainFinding::Kind k : r.findings)
            findings += (findings.isEmpty() ? "" : " ") + QByteArray(findingName(k));
        // Same order as the header line above, which has to change with it. A negative set id
        // leaves dataset_id empty, while set 0 is written as 0; holds is "yes" exactly when
        // findings is empty.
        const QByteArray cells[] = {QByteArray::number(e.id),
                                    e.at.toUtf8(),
                                    e.osUser.toUtf8(),
                                    e.dbRole.toUtf8(),
                                    e.host.toUtf8(),
                                    e.action.toUtf8(),
                                    e.setId >= 0 ? QByteArray::number(e.setId) : QByteArray(),
                                    e.setName,
                                    e.detail.toUtf8(),
                                    r.holds() ? "yes" : "no",
                                    findings};
        bool first = true;
        for (const QByteArray &cell : cells) {
            if (!first)
                out += ',';
            first = false;
            out += csvField(cell);
        }
        out += "\r\n";
    }
    return out;
}

bool writeTrailCsv(const QString &path, const std::vector<TrailRow> &rows, QString *error) {
    return writeFileWhole(path, trailCsv(rows), error);
}
