#pragma once
// The work on the database file that grows with its size, made to run on a background thread over a
// connection of its own, so that opening the file costs the same for an empty and a full one: the
// engine's check of every page, and the one-time build of the deviceid indexes of an older file.
// Each tells how far it has got through progress(percent, 0 to 100), called on its own thread;
// progress returning false stops the work.
#include <QString>
#include <functional>

enum class FileCheck {
    Passed,  // every page read and found sound
    Damaged, // the engine found damage (or the file is not a database)
    Busy,    // another program held the file for longer than the busy timeout
    Stopped, // progress said stop
    Failed,  // the file could not be opened
};

using FileProgress = std::function<bool(int percent)>;

// The engine's quick check of the whole file at path. *detail gets the engine's first finding.
FileCheck checkdatabasefile(const QString &path, const FileProgress &progress, QString *detail = nullptr);

// Creates the missing deviceid indexes in the file at path, in one transaction each. The same outcomes;
// Passed when every index is there afterwards.
FileCheck buildindexes(const QString &path, const FileProgress &progress);
