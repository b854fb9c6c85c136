#pragma once
// A CSV file as Python's csv module reads it (strict), as a spreadsheet or a script would: its rows.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

inline QJsonArray csvRowsByPython(const QString &path) {
    QProcess py;
    py.start("python3", {"-c",
                         "import csv, json, sys\n"
                         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                         "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                         path});
    EXPECT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}
