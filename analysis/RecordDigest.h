#pragma once
// The SHA-256 digest that makes a stored record tamper-evident. It covers the status record, the
// data set's header and its samples (and, for a data set that did not arrive whole, how many records
// the logger announced), serialised in one fixed byte order (see RecordDigest.cpp), so
// the same rows give the same digest on any machine.
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <cstdint>

struct status_response;
class tamseldevice;

// The data set's header as the database keeps it.
struct DigestHeader {
    int32_t count = 0; // samples
    int16_t year = 0;
    int32_t mon = 0, day = 0, hour = 0, min = 0, sec = 0;
    uint8_t havehumi = 0;
};
DigestHeader digestHeader(const tamseldevice &dev);

// Feeds the digest piece by piece: the status record, the header, then every sample in order.
class RecordDigest {
public:
    RecordDigest(const status_response &rec, const DigestHeader &header);
    void addSample(int16_t temp, int16_t humi);
    // After the last sample, only for a data set that did not arrive whole.
    void addAnnounced(int32_t announced);
    // The 32 bytes; call once, after the last sample.
    QByteArray result();

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QByteArray m_buffer; // hashed in chunks: one call per sample would cost more than the hashing
    bool m_havehumi;
};

// The digest of a status record and a data set in memory (the first iDowntempCount samples); announced:
// the records the logger announced when fewer arrived (it counts only when more than arrived).
QByteArray recordDigest(const status_response &rec, const tamseldevice &dev, int announced = 0);

// Lower-case hex; the reports print the first 16 digits where space is short.
QString digestHex(const QByteArray &digest);
QString digestShortHex(const QByteArray &digest);
