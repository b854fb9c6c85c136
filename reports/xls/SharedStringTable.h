#pragma once
// The workbook's shared string table: every text cell refers to one entry by index. Writes the SST
// record with its CONTINUE records and the EXTSST index that follows it.
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>

#include "reports/xls/BiffBuffer.h"

namespace xls {

class SharedStringTable {
public:
    // A cell text holds at most this many characters.
    static constexpr int kMaxChars = 32767;

    // Index of the text, adding it when it is new.
    uint32_t add(const QString &text);
    int uniqueCount() const { return static_cast<int>(m_strings.size()); }
    const QString &at(int i) const { return m_strings[i]; }

    // Appends SST (+ CONTINUE) and EXTSST to out. streamBase is the position of out's first byte in the
    // Workbook stream (EXTSST holds absolute positions); cellCount the number of cells that refer to
    // the table.
    void write(BiffBuffer &out, qsizetype streamBase, uint32_t cellCount) const;

    // Strings per EXTSST bucket: at least 8, and few enough buckets for one record.
    static int bucketSize(int uniqueCount);

private:
    QHash<QString, uint32_t> m_index;
    QList<QString> m_strings;
};

} // namespace xls
