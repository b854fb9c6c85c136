#pragma once
// Runs the real tamsel-cli program and collects its exit status and output. Every run gets a home
// directory of its own test, which is also the folder it runs in, no display and no platform choice,
// as on a headless machine.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <ostream>
#include <sqlite3.h>

// Failures show texts as text.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

struct CliRun {
    int exitCode = -1;
    QString out, err;
    QStringList errLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// What the program printed on standard output as one JSON object.
inline QJsonObject json(const CliRun &r) {
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// The lines of standard error that are not download progress.
inline QStringList failureLines(const CliRun &r) {
    QStringList lines;
    for (const QString &l : r.errLines())
        if (!l.startsWith(QLatin1String("Received ")))
            lines << l;
    return lines;
}

// Runs statements on a database file beside the program; false when one fails.
inline bool edit(const QString &dbFile, const QString &sql) {
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(dbFile).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

inline QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's environment and folder: home, no display, no platform and no port of the caller's.
inline void prepareCli(QProcess &p, const QString &home, const QStringList &env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "TAMSEL_PORT",
                             "TAMSEL_PORT2", "TAMSEL_REPLAY"})
        e.remove(QLatin1String(name));
    e.insert(QStringLiteral("HOME"), home);
    for (const QString &kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(home);
}

// Starts the program without waiting for it to end (to interrupt it, or to run another beside it).
inline bool startCli(QProcess &p, const QString &home, const QStringList &args, const QStringList &env = {}) {
    prepareCli(p, home, env);
    p.start(QStringLiteral(TAMSEL_CLI_PATH), args);
    return p.waitForStarted();
}

// input: what the program reads on standard input (a password, say).
inline CliRun runCli(const QString &home, const QStringList &args, const QStringList &env = {},
                     const QByteArray &input = {}) {
    QProcess p;
    prepareCli(p, home, env);
    p.start(QStringLiteral(TAMSEL_CLI_PATH), args);
    if (p.waitForStarted()) {
        p.write(input);
        p.closeWriteChannel();
    }
    CliRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
