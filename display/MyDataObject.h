#pragma once
// One row of the data table: running number, time, temperature and humidity, already formatted.
#include <QString>

class MyDataObject {
public:
    MyDataObject() = default;
    MyDataObject(const QString &s1, const QString &s2, const QString &s3, const QString &s4)
        : nsStrName1(s1), nsStrName2(s2), nsStrName3(s3), nsStrName4(s4) {}

    // The text of a column "00" to "03" (by number 0 to 3); null for any other column.
    QString column(int c) const;
    void setColumn(int c, const QString &s);

    QString nsStrName1, nsStrName2, nsStrName3, nsStrName4;
};
