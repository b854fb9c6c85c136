#pragma once
// The deviceattribute columns after id and deviceid, in table order: each is one field of the status
// record (all but its checksum byte), stored as a number or, for the two texts, as their bytes.
#include <QByteArray>
#include <cstddef>

#include "logger/status_response.h"

struct AttributeColumn {
    enum Kind { Signed8, Unsigned8, BigEndian16, Text } kind;
    const char *name;
    std::size_t offset;
    int size; // bytes of the record field
};

#define TAMSEL_COLUMN(kind, field)                                                                           \
    AttributeColumn {                                                                                        \
        AttributeColumn::kind, #field, offsetof(status_response, field), sizeof(status_response::field)      \
    }

inline constexpr AttributeColumn kAttributeColumns[] = {
    TAMSEL_COLUMN(Signed8, cmdtype),
    TAMSEL_COLUMN(Unsigned8, iStation),
    TAMSEL_COLUMN(BigEndian16, product_type),
    TAMSEL_COLUMN(Signed8, iVersion),
    TAMSEL_COLUMN(Signed8, iHour1),
    TAMSEL_COLUMN(Signed8, iMin1),
    TAMSEL_COLUMN(Signed8, iSecs1),
    TAMSEL_COLUMN(BigEndian16, iUptemp),
    TAMSEL_COLUMN(BigEndian16, iDowntemp),
    TAMSEL_COLUMN(BigEndian16, iYear2),
    TAMSEL_COLUMN(Signed8, iMon2),
    TAMSEL_COLUMN(Signed8, iDay2),
    TAMSEL_COLUMN(Signed8, iHour2),
    TAMSEL_COLUMN(Signed8, iMin2),
    TAMSEL_COLUMN(Signed8, iSecs2),
    TAMSEL_COLUMN(Signed8, iWorkstats),
    TAMSEL_COLUMN(BigEndian16, iYear3),
    TAMSEL_COLUMN(Signed8, iMon3),
    TAMSEL_COLUMN(Signed8, iDay3),
    TAMSEL_COLUMN(Signed8, iHour3),
    TAMSEL_COLUMN(Signed8, iMin3),
    TAMSEL_COLUMN(Signed8, iSecs3),
    TAMSEL_COLUMN(Signed8, iStop),
    TAMSEL_COLUMN(Signed8, iPPower),
    TAMSEL_COLUMN(BigEndian16, iRecorditems),
    TAMSEL_COLUMN(BigEndian16, iYear4),
    TAMSEL_COLUMN(Signed8, iMon4),
    TAMSEL_COLUMN(Signed8, iDay4),
    TAMSEL_COLUMN(Signed8, iHour4),
    TAMSEL_COLUMN(Signed8, iMin4),
    TAMSEL_COLUMN(Signed8, iSecs4),
    TAMSEL_COLUMN(Text, userinf),
    TAMSEL_COLUMN(Text, productinf),
    TAMSEL_COLUMN(Signed8, iDelay),
    TAMSEL_COLUMN(Signed8, iSound),
    TAMSEL_COLUMN(Signed8, iVolume),
    TAMSEL_COLUMN(Signed8, iTemp),
    TAMSEL_COLUMN(Signed8, iTempfix),
    TAMSEL_COLUMN(BigEndian16, iupshidu),
    TAMSEL_COLUMN(BigEndian16, idownshidu),
    TAMSEL_COLUMN(BigEndian16, ishidufix),
};
#undef TAMSEL_COLUMN
static_assert(sizeof(kAttributeColumns) / sizeof(kAttributeColumns[0]) == 41, "41 stored record fields");

// "id,deviceid,cmdtype,...,ishidufix": the record row's columns in table order, named, so that a table
// whose columns were put in another order still gives each field its own value.
inline const QByteArray &attributeColumnList() {
    static const QByteArray names = [] {
        QByteArray list("id,deviceid");
        for (const AttributeColumn &c : kAttributeColumns) {
            list += ',';
            list += c.name;
        }
        return list;
    }();
    return names;
}

// "insert into deviceattribute(deviceid,cmdtype,...) values(?,...)" with every value bound.
inline const QByteArray &attributeInsertStatement() {
    static const QByteArray sql = [] {
        QByteArray names("deviceid"), marks("?");
        for (const AttributeColumn &c : kAttributeColumns) {
            names += ',';
            names += c.name;
            marks += ",?";
        }
        return "insert into deviceattribute(" + names + ") values(" + marks + ")";
    }();
    return sql;
}
