#pragma once
// One row of the curve tab's log table: eleven texts for the columns "00" to "10".
#include <QString>
#include <array>

class MyLogDataObject {
public:
    static constexpr int kColumns = 11;
    MyLogDataObject() = default;
    explicit MyLogDataObject(const std::array<QString, kColumns> &texts) : nsStrName(texts) {}

    // The text of column c (0 to 10); null for any other column.
    QString column(int c) const { return c >= 0 && c < kColumns ? nsStrName[c] : QString(); }
    void setColumn(int c, const QString &s) {
        if (c >= 0 && c < kColumns)
            nsStrName[c] = s;
    }

    // nsStrName1 .. nsStrName11 of the columns "00" .. "10".
    std::array<QString, kColumns> nsStrName;
};
