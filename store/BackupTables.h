#pragma once
// The rows a backup file carries: the six tables of the store, their columns in table order, and
// what the store writes into each column. A backup is restored row by row into tables the program
// creates itself, and only when every value is one the store could have written: whatever else the
// file holds (triggers, views, other tables, values edited in) never reaches the database.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

#include "store/AttributeColumns.h"
#include "store/LoadedSet.h"

enum class ColumnRule {
    Id,        // a row id the engines hand out (also deviceid)
    Signed8,   // a one-byte record field, as a signed number
    Unsigned8, // a one-byte record field, as an unsigned number
    Word,      // a two-byte record field, as an unsigned number
    Sample,    // a temperature or humidity sample, or the year: signed 16 bits
    Count,     // a sample count
    Byte,      // a date or time part of the first sample
    Flag,      // 0 or 1
    Announced, // the records a logger announced for a set stored short (checked against the set, too)
    Name,      // a data-set name: any text
    Text10,    // the record's number text, at most 10 bytes
    Text100,   // the record's user text, at most 100 bytes
    Digest,    // a SHA-256 digest as 64 hexadecimal digits
};

struct BackupColumn {
    QByteArray name;
    ColumnRule rule;
    bool text() const { return rule >= ColumnRule::Name; } // the rules from Name on are texts
};

struct BackupTable {
    const char *name;
    std::vector<BackupColumn> columns;
    bool optional; // a backup made before digests (or announced counts) were kept has no such table
    QByteArray columnList() const {
        QByteArray list;
        for (const BackupColumn &c : columns)
            list += (list.isEmpty() ? "" : ",") + c.name;
        return list;
    }
};

inline const std::vector<BackupTable> &backupTables() {
    static const std::vector<BackupTable> tables = [] {
        std::vector<BackupColumn> attribute{{"id", ColumnRule::Id}, {"deviceid", ColumnRule::Id}};
        for (const AttributeColumn &c : kAttributeColumns) {
            const ColumnRule rule = c.kind == AttributeColumn::Signed8     ? ColumnRule::Signed8
                                    : c.kind == AttributeColumn::Unsigned8 ? ColumnRule::Unsigned8
                                    : c.kind == AttributeColumn::BigEndian16
                                        ? ColumnRule::Word
                                        : (c.size == 10 ? ColumnRule::Text10 : ColumnRule::Text100);
            attribute.push_back({c.name, rule});
        }
        return std::vector<BackupTable>{
            {"devicelist", {{"id", ColumnRule::Id}, {"name", ColumnRule::Name}}, false},
            {"deviceattribute", attribute, false},
            {"devicetotaldata",
             {{"id", ColumnRule::Id},
              {"deviceid", ColumnRule::Id},
              {"data_number", ColumnRule::Count},
              {"year1", ColumnRule::Sample},
              {"mon1", ColumnRule::Byte},
              {"day1", ColumnRule::Byte},
              {"hour1", ColumnRule::Byte},
              {"min1", ColumnRule::Byte},
              {"sec1", ColumnRule::Byte},
              {"havehumi", ColumnRule::Flag}},
             false},
            {"devicedata",
             {{"id", ColumnRule::Id},
              {"deviceid", ColumnRule::Id},
              {"humi", ColumnRule::Sample},
              {"temp", ColumnRule::Sample}},
             false},
            {"devicedigest",
             {{"id", ColumnRule::Id}, {"deviceid", ColumnRule::Id}, {"sha256", ColumnRule::Digest}},
             true},
            // After the record and header tables: each count is checked against its set's.
            {"deviceshortfall",
             {{"id", ColumnRule::Id}, {"deviceid", ColumnRule::Id}, {"announced", ColumnRule::Announced}},
             true},
        };
    }();
    return tables;
}

// Whether a number is one the store writes into a column of this rule.
inline bool restorableInt(ColumnRule rule, const StoredInt &v) {
    switch (rule) {
    case ColumnRule::Id:
        return storedId(v);
    case ColumnRule::Signed8:
        return storedField(AttributeColumn::Signed8, v);
    case ColumnRule::Unsigned8:
    case ColumnRule::Byte:
        return storedWithin(v, 0, 255);
    case ColumnRule::Word:
        return storedField(AttributeColumn::BigEndian16, v);
    case ColumnRule::Sample:
        return storedSample(v);
    case ColumnRule::Count:
        return storedWithin(v, 0, INT32_MAX);
    case ColumnRule::Flag:
        return storedWithin(v, 0, 1);
    case ColumnRule::Announced:
        return storedWithin(v, 1, tamseldevice::kCapacity);
    default:
        return false;
    }
}

// Whether bytes are ones the store writes into a text column of this rule.
inline bool restorableText(ColumnRule rule, const StoredBytes &v) {
    if (!v)
        return false;
    switch (rule) {
    case ColumnRule::Name:
        return true;
    case ColumnRule::Text10:
        return v->size() <= 10;
    case ColumnRule::Text100:
        return v->size() <= 100;
    case ColumnRule::Digest:
        return v->size() == 64 && QByteArray::fromHex(*v).toHex() == v->toLower();
    default:
        return false;
    }
}

class Statement;
struct sqlite3;

// Whether the backup's tables are the store's: ordinary tables with the stored columns in order.
bool hasBackupShape(sqlite3 *from);
// Reads the rows of every table of a backup in id order (the table's own order, never an index's),
// checking each value against what the store writes (a set's announced count against its header and
// model as well: more than it holds, at most what its logger can announce, one per set); each row goes to
// `row` with the statement that read it (columns in the table's order). False at the first value the store
// never writes, when a read fails, or when `row` says so.
bool readBackupRows(sqlite3 *from, const QString &source,
                    const std::function<bool(const BackupTable &, const Statement &)> &row);
