#pragma once
// What every engine does with the rows of a stored data set it has read: the record and the header
// into the data set, the samples with the sensor-failure flags, and the data set put on show only when
// it is whole. Every value is checked against what the store writes: a row that holds anything else
// (a number no logger sends, a text where a number belongs, a row of another data set) was changed
// or damaged after it was stored, and the load is refused.
#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "analysis/RecordCheck.h"
#include "analysis/RecordDigest.h"
#include "logger/SampleSummary.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "store/AttributeColumns.h"
#include "store/DataStore.h"

// A stored integer as an engine hands it over; empty when the column holds no integer (NULL, a
// text, a real number), which the store never writes.
using StoredInt = std::optional<long long>;
// Stored bytes (a name, a record text); empty when the column holds a number.
using StoredBytes = std::optional<QByteArray>;

inline bool storedWithin(const StoredInt &v, long long lo, long long hi) {
    return v && *v >= lo && *v <= hi;
}
// The ids both engines hand out.
inline bool storedId(const StoredInt &v) {
    return storedWithin(v, 1, INT32_MAX);
}
// A sample as the logger sends it: signed 16 bits.
inline bool storedSample(const StoredInt &v) {
    return storedWithin(v, INT16_MIN, INT16_MAX);
}

// The range the store writes a record field of this kind in.
inline bool storedField(AttributeColumn::Kind kind, const StoredInt &v) {
    switch (kind) {
    case AttributeColumn::Signed8:
        return storedWithin(v, -128, 127);
    case AttributeColumn::Unsigned8:
        return storedWithin(v, 0, 255);
    case AttributeColumn::BigEndian16:
        return storedWithin(v, 0, 65535);
    case AttributeColumn::Text:
        break;
    }
    return false;
}

// The record row of data set id: column 0 its id, 1 its deviceid, then the record fields in table
// order. False (rec partly written) when the row is not one the store wrote for that data set.
template <class IntAt, class BytesAt>
bool takeRecord(status_response &rec, int id, IntAt intAt, BytesAt bytesAt) {
    if (!storedId(intAt(0)) || intAt(1) != StoredInt(id))
        return false;
    auto *bytes = reinterpret_cast<uint8_t *>(&rec);
    int col = 2;
    for (const AttributeColumn &c : kAttributeColumns) {
        uint8_t *p = bytes + c.offset;
        if (c.kind == AttributeColumn::Text) {
            // The field's bytes up to its first zero byte, at most the field's size.
            const StoredBytes text = bytesAt(col);
            if (!text || text->size() > c.size)
                return false;
            std::memset(p, 0, c.size);
            std::memcpy(p, text->constData(), static_cast<std::size_t>(text->size()));
        } else {
            const StoredInt v = intAt(col);
            if (!storedField(c.kind, v))
                return false;
            if (c.kind == AttributeColumn::BigEndian16)
                setBe16(p, static_cast<int>(*v));
            else
                *p = static_cast<uint8_t>(*v & 0xFF);
        }
        ++col;
    }
    return true;
}

// The record's figures the data set keeps.
inline void takeRecordFigures(tamseldevice &dev, const status_response &rec) {
    // The logger's count is unsigned; the data set holds at most its capacity.
    dev.data_number = std::min(static_cast<int>(be16u(rec.iRecorditems)), tamseldevice::kCapacity);
    dev.recordinterval = static_cast<int8_t>(rec.iHour1) * 3600 + static_cast<int8_t>(rec.iMin1) * 60 +
                         static_cast<int8_t>(rec.iSecs1);
}

// The header row of data set id into dev; *stored is its sample count as it stands. False when the
// row is not one the store wrote for that data set (the time of day, the date parts and the
// humidity flag are the logger's bytes, the year its 16 bits).
struct StoredHeader {
    StoredInt id, deviceid, count, year, mon, day, hour, min, sec, havehumi;
};
// The header from ten columns in that order (id, deviceid, data_number, year1 ... sec1, havehumi).
template <class IntAt> StoredHeader readHeader(IntAt intAt, int first = 0) {
    StoredHeader h;
    StoredInt *parts[] = {&h.id,  &h.deviceid, &h.count, &h.year, &h.mon,
                          &h.day, &h.hour,     &h.min,   &h.sec,  &h.havehumi};
    for (int i = 0; i < 10; ++i)
        *parts[i] = intAt(first + i);
    return h;
}
inline bool storedHeader(int id, const StoredHeader &h) {
    if (!storedId(h.id) || h.deviceid != StoredInt(id) || !storedWithin(h.count, 0, INT32_MAX) ||
        !storedSample(h.year) || !storedWithin(h.havehumi, 0, 1))
        return false;
    for (const StoredInt *part : {&h.mon, &h.day, &h.hour, &h.min, &h.sec})
        if (!storedWithin(*part, 0, 255))
            return false;
    return true;
}
inline bool takeHeader(tamseldevice &dev, int id, const StoredHeader &h, long long *stored) {
    if (!storedHeader(id, h))
        return false;
    *stored = *h.count;
    // The views index the sample arrays by these counts: keep them within the capacity.
    const int count = static_cast<int>(std::min<long long>(*h.count, tamseldevice::kCapacity));
    dev.iDowntempCount = count;
    dev.iDownhumiCount = *h.havehumi ? count : 0;
    dev.year = static_cast<int16_t>(*h.year);
    dev.mon = static_cast<int>(*h.mon);
    dev.day = static_cast<int>(*h.day);
    dev.hour = static_cast<int>(*h.hour);
    dev.min = static_cast<int>(*h.min);
    dev.sec = static_cast<int>(*h.sec);
    dev.havehumi = static_cast<uint8_t>(*h.havehumi);
    return true;
}

// The listing's figures of data set d.id from its record and header rows. A figure the store never
// writes is left out, as for a row that is not there: a listing shows it as missing.
inline void takeSummaryRecord(ListedDataSet &d, const StoredInt &productType, const StoredBytes &number) {
    if (!storedField(AttributeColumn::BigEndian16, productType) || !number || number->size() > 10)
        return;
    // The loader takes the model code from the low byte of the stored product type.
    d.model = static_cast<int>(*productType & 0xFF);
    d.number = *number;
}
inline void takeSummaryHeader(ListedDataSet &d, const StoredHeader &h) {
    if (!storedHeader(d.id, h))
        return;
    d.haveHeader = true;
    d.records = static_cast<int>(*h.count);
    d.year = static_cast<int>(*h.year);
    d.mon = static_cast<int>(*h.mon);
    d.day = static_cast<int>(*h.day);
    d.hour = static_cast<int>(*h.hour);
    d.min = static_cast<int>(*h.min);
    d.sec = static_cast<int>(*h.sec);
}

// The sample rows of data set id in the order they were written; rows beyond the capacity are
// checked and counted, not kept.
class SampleRows {
public:
    SampleRows(tamseldevice &dev, int id) : m_dev(dev), m_id(id), m_failHumi(dev.havehumi != 0) {}
    // False when the row is not the next one the store wrote for this data set: its id must follow
    // the last one (a damaged index can hand one row out twice, or out of order) and it must name
    // this data set (or a neighbour's row is shown as this one's).
    bool add(const StoredInt &rowId, const StoredInt &deviceid, const StoredInt &temp,
             const StoredInt &humi) {
        if (!storedId(rowId) || *rowId <= m_lastId || deviceid != StoredInt(m_id) || !storedSample(temp) ||
            !storedSample(humi))
            return false;
        m_lastId = *rowId;
        if (m_rows < tamseldevice::kCapacity) {
            const auto t = static_cast<int16_t>(*temp);
            m_dev.temp[m_rows] = t;
            if (t != kSensorFailure)
                m_failTemp = false;
            if (m_dev.havehumi) {
                const auto h = static_cast<int16_t>(*humi);
                m_dev.humi[m_rows] = h;
                if (h != kSensorFailure)
                    m_failHumi = false;
            }
        }
        ++m_rows;
        return true;
    }
    long long rows() const { return m_rows; }

    // Puts the record and the data set, read whole, on show with their summary and the two
    // sensor-failure flags (a data set without samples, or without humidity, has no failed sensor).
    void putOnShow(const status_response &rec, status_response &liveRec, tamseldevice &liveDev,
                   bool &failureTemp, bool &failureHumi) {
        if (m_rows == 0)
            m_failTemp = m_failHumi = false;
        liveRec = rec;
        updateSummary(m_dev);
        liveDev = std::move(m_dev);
        failureTemp = m_failTemp;
        failureHumi = m_failHumi;
    }

private:
    tamseldevice &m_dev;
    int m_id;
    long long m_rows = 0;
    long long m_lastId = 0;
    bool m_failTemp = true, m_failHumi;
};

// The outcome of the digest check from the digest text kept for a data set that the loader has read
// whole (so the digest of what it read is the digest of its rows); found: whether a digest row is
// kept; announced: the count kept with a set stored short (0 for none). A kept text that is no SHA-256
// digest cannot vouch for the rows, nor be shown as a digest.
inline RecordCheck storedDigestCheck(bool found, const StoredBytes &hex, const status_response &rec,
                                     const tamseldevice &dev, int announced) {
    RecordCheck check;
    check.kind = RecordCheck::NoDigest;
    if (!found)
        return check;
    static const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    check.kind = RecordCheck::Unread;
    if (!hex || hex->size() != 64 || !std::all_of(hex->begin(), hex->end(), isHex))
        return check;
    check.stored = QByteArray::fromHex(*hex);
    check.kind =
        recordDigest(rec, dev, announced) == check.stored ? RecordCheck::Verified : RecordCheck::Changed;
    return check;
}
