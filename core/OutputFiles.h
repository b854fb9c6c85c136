#pragma once
// The files the program writes for the user: which paths an output may not take, and the temporary
// files an output is made in before it is renamed into place.
#include <QString>
#include <QStringList>

// True when a and b name the same file: by identity when both exist (a link counts as its target),
// else by the resolved folder and the name.
bool sameFile(const QString &a, const QString &b);

// The files the database engine keeps for the database file dbFile: the file itself, its rollback
// journal and its write-ahead log with the log's index.
QStringList databaseFiles(const QString &dbFile);

// The first of outputs that is one of the database's files (dbFile empty: none is) or the same file as
// an earlier output of the list (empty entries stand for outputs not asked for); empty when every
// output may be written.
QString clashingOutput(const QStringList &outputs, const QString &dbFile);

// The QTemporaryFile template of a temporary file beside target: hidden, and named for this process
// (".<name>.tamsel-<pid>-XXXXXX"), so that one a killed process left behind can be told apart.
QString temporaryTemplate(const QString &target);

// Removes the temporary files of this program in target's folder whose process has ended (one killed
// while it wrote); the number removed.
int removeStaleTemporaries(const QString &target);
