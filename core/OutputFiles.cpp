#include "core/OutputFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The path with its folder resolved (links, "..") and its own name as given; a file that exists is
// compared by its identity instead.
QString resolved(const QString &path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

bool identity(const QString &path, dev_t *device, ino_t *inode) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

const QString kMark = QStringLiteral(".tamsel-");
} // namespace

bool sameFile(const QString &a, const QString &b) {
    dev_t da, db;
    ino_t ia, ib;
    if (identity(a, &da, &ia) && identity(b, &db, &ib))
        return da == db && ia == ib;
    // A file that is not there yet: the name it will take, through any link to it.
    const QString ra = QFileInfo(a).isSymLink() ? QFileInfo(a).symLinkTarget() : a;
    const QString rb = QFileInfo(b).isSymLink() ? QFileInfo(b).symLinkTarget() : b;
    return resolved(ra) == resolved(rb);
}

QStringList databaseFiles(const QString &dbFile) {
    return {dbFile, dbFile + QStringLiteral("-journal"), dbFile + QStringLiteral("-wal"),
            dbFile + QStringLiteral("-shm")};
}

QString clashingOutput(const QStringList &outputs, const QString &dbFile) {
    const QStringList protectedFiles = dbFile.isEmpty() ? QStringList() : databaseFiles(dbFile);
    for (int i = 0; i < outputs.size(); ++i) {
        if (outputs[i].isEmpty()) // an output not asked for
            continue;
        for (const QString &p : protectedFiles)
            if (sameFile(outputs[i], p))
                return outputs[i];
        for (int j = 0; j < i; ++j)
            if (!outputs[j].isEmpty() && sameFile(outputs[i], outputs[j]))
                return outputs[i];
    }
    return QString();
}

QString temporaryTemplate(const QString &target) {
    const QFileInfo info(target);
    return info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + kMark +
                                       QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
}

int removeStaleTemporaries(const QString &target) {
    const QDir folder = QFileInfo(target).absoluteDir();
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.tamsel-(\\d+)-[A-Za-z0-9]{6}(\\..*)?$"));
    int removed = 0;
    const QStringList hidden = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : hidden) {
        const QRegularExpressionMatch m = ours.match(name);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const long pid = m.captured(1).toLong(&ok);
        // A process that still runs (or that this one may not signal) may still be writing it.
        if (!ok || pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}
